#pragma once

// Command numbers, control ids and resource numbers of the settings sheet, the folder chooser
// and the pending-change manager. Widgets carry their control id in their object name ("id1000");
// ids repeat between pages ("..." and "&Browse..." are both 1010), so look inside the page.
namespace DorvexMobile::SettingsIds {

namespace Command {
inline constexpr int Ok = 1;      // "Done" of the sheet, "OK" of the chooser, the manager's title bar
inline constexpr int Cancel = 2;  // "Cancel" of the chooser, "Done" of the manager
inline constexpr int DeleteKey = 1072;
inline constexpr int DeleteItem = 40090;
}  // namespace Command

namespace Control {
// General
inline constexpr int ServerUrl = 1000;
inline constexpr int UserName = 1001;
inline constexpr int Password = 1002;
// Display
inline constexpr int FaceName = 1042;
inline constexpr int FontSize = 1043;
inline constexpr int Bold = 1044;
inline constexpr int Italic = 1045;
inline constexpr int Sample = 1046;
// Database
inline constexpr int DatabaseLocation = 1009;
inline constexpr int Browse = 1010;
inline constexpr int Reindex = 1037;
// Tickets
inline constexpr int PostsPerPage = 1050;
inline constexpr int SaveLocation = 1048;
inline constexpr int ChooseFolder = 1010;
inline constexpr int MaximumFileSize = 1047;
// Misc
inline constexpr int UnloadOnExit = 1075;
inline constexpr int PromptBeforeUnload = 1076;
inline constexpr int NotifyActivity = 1077;
// Folder chooser
inline constexpr int FolderTree = 1002;
// Pending-change manager
inline constexpr int PendingList = 1065;
}  // namespace Control

namespace Resource {
inline constexpr int FolderChooser = 104;
inline constexpr int GeneralPage = 107;
inline constexpr int ChooserMenuBar = 108;
inline constexpr int DatabasePage = 120;
inline constexpr int TicketsPage = 147;
inline constexpr int SheetMenuBar = 155;
inline constexpr int DisplayPage = 159;
inline constexpr int PendingDialog = 199;
inline constexpr int PendingMenuBar = 201;
inline constexpr int PendingMenu = 202;
inline constexpr int MiscPage = 212;
}  // namespace Resource

}  // namespace DorvexMobile::SettingsIds
