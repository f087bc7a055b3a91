/*
 * Gathers the numeric identifiers the shell shares: command numbers dispatched by the main
 * window's route table and menus, control ids and resource numbers turned into object names such
 * as "id197", and the main window's object name and title.
 */
#pragma once

// The program's command numbers, control ids and resource numbers. Widgets carry their control
// id in their object name ("id118") so that tests and tools can find them.
namespace DorvexMobile {

namespace Command {
inline constexpr int Ok = 1;
// Cancel is also what closing the window dispatches, and it is routed to the same exit handler as
// Exit.
inline constexpr int Cancel = 2;
inline constexpr int Exit = 103;
inline constexpr int Settings = 104;
inline constexpr int ManageDatabase = 200;
inline constexpr int Sync = 40012;
inline constexpr int About = 40014;
inline constexpr int ViewAssigned = 40018;
inline constexpr int ViewUnassigned = 40019;
inline constexpr int ViewMine = 40020;
inline constexpr int SortDueDate = 40025;
inline constexpr int SortCreatorName = 40027;
inline constexpr int SortDepartment = 40029;
inline constexpr int SortStatus = 40032;
inline constexpr int SortCreationDate = 40034;
inline constexpr int SortLastActivity = 40036;
inline constexpr int SortAscending = 40039;
inline constexpr int SortDescending = 40040;
inline constexpr int OpenTicket = 40044;
inline constexpr int Filter = 40045;
inline constexpr int Sort = 40046;
inline constexpr int SortPriority = 40050;
inline constexpr int FindTicket = 40085;
inline constexpr int SortLastReplier = 40092;
// Quick actions of the ticket list.
inline constexpr int DownloadAttachments = 40059;
// The five Open* commands open the selected ticket on the matching page; DownloadAttachments and
// MarkForDeletion go to the quick actions instead of the route table.
inline constexpr int OpenInfo = 40060;
inline constexpr int OpenReply = 40061;
inline constexpr int OpenRelease = 40062;
inline constexpr int OpenBilling = 40064;
inline constexpr int OpenForward = 40065;
inline constexpr int MarkForDeletion = 40084;
inline constexpr int StatusBase = 60000;
inline constexpr int PriorityBase = 70000;
// Command strip buttons send their own ids.
inline constexpr int ViewAllButton = 119;
inline constexpr int SortButton = 152;
}  // namespace Command

namespace Control {
inline constexpr int ProgressWindow = 114;
inline constexpr int ProgressStatus = 115;
inline constexpr int ProgressBar = 116;
inline constexpr int CommandStrip = 118;
inline constexpr int ViewAllButton = 119;
inline constexpr int Spacer = 151;
inline constexpr int SortButton = 152;
inline constexpr int FindTicketEdit = 1047;
inline constexpr int ErrorListView = 1036;
inline constexpr int TicketList = 40047;
}  // namespace Control

namespace Resource {
// MenuBar names both the soft-key row ("id101") and the main menu ("menu101").
inline constexpr int MenuBar = 101;
inline constexpr int AboutBox = 137;
inline constexpr int SortMenu = 149;
inline constexpr int ProgressMenuBar = 157;
inline constexpr int ErrorListDialog = 165;
inline constexpr int ErrorListMenuBar = 166;
inline constexpr int QuickActionMenu = 183;
inline constexpr int FindTicketDialog = 197;
inline constexpr int IconDeletionMark = 203;
inline constexpr int IconAttachments = 204;
inline constexpr int IconTicket = 205;
inline constexpr int IconDepartmentNew = 206;
inline constexpr int IconDepartment = 207;
inline constexpr int IconStatus = 208;
inline constexpr int IconStatusNew = 209;
}  // namespace Resource

// The main window's object name and title, both read as Latin-1.
inline constexpr const char* kWindowClass = "DMMainWnd";
inline constexpr const char* kProgramTitle = "DorvexMobile";

}  // namespace DorvexMobile
