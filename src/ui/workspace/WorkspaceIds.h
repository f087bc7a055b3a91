#pragma once

// Command numbers, control ids and resource numbers of the ticket window.
namespace DorvexMobile::Workspace {

namespace Command {
inline constexpr int Ok = 1;  // also "Update" and "Send" on a page's bar
inline constexpr int Cancel = 2;
inline constexpr int ReplyKey = 40049;
inline constexpr int QuoteReplies = 1062;
inline constexpr int AddBilling = 1064;
}  // namespace Command

namespace Control {
inline constexpr int TabStrip = 1003;
}

namespace Resource {
inline constexpr int InfoPage = 121;
inline constexpr int ReplyPage = 124;
inline constexpr int ForwardPage = 125;
inline constexpr int BillingPage = 126;
inline constexpr int ReleasePage = 130;
inline constexpr int AttachFileSection = 141;
inline constexpr int PropertiesSection = 142;
inline constexpr int SendReplySection = 143;
inline constexpr int AddNoteSection = 145;
inline constexpr int HandwritingSection = 146;
inline constexpr int WindowBar = 154;
inline constexpr int ReplyBar = 160;
inline constexpr int ReleaseBar = 162;
inline constexpr int ForwardBar = 164;
inline constexpr int ForwardMenu = 164;
inline constexpr int BillingBar = 179;
inline constexpr int NoteIconSmall = 122;
inline constexpr int BillingIconSmall = 180;
inline constexpr int NoteIconLarge = 210;
inline constexpr int BillingIconLarge = 211;
inline constexpr int BadgeStaff = 192;
}  // namespace Resource

// The tabs, in order.
enum Page { InfoTab = 0, ReplyTab = 1, ReleaseTab = 2, ForwardTab = 3, BillingTab = 4, kPageCount = 5 };

// The first page for the command that opened the window.
Page FirstPageFor(int command);

}  // namespace DorvexMobile::Workspace
