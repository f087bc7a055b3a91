/*
 * Tests the main ticket window over a local desk of five tickets. The fixture opens a window, logs
 * in and loads the list before each test. Tests then drive commands through Dispatch and quick
 * actions through RunQuickAction, and check list order, stored settings, the message boxes the
 * host records and database rows. Background work is awaited through WaitFor, WaitForQueueWrites
 * or the loader's Finished signal before results are read. Box answers are queued on the host, and
 * dialogs are answered by timers, both set up before the call that raises them.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <fstream>

#include "UiTestSupport.h"
#include "core/Paths.h"
#include "core/RegistryKey.h"
#include "core/Settings.h"
#include "exchange/LoginStorage.h"
#include "exchange/LoginPublication.h"
#include "exchange/XMLMgr.h"
#include "shell/TicketListLoader.h"
#include "shell/CommandStrip.h"
#include "shell/FindTicketDialog.h"
#include "shell/Ids.h"
#include "shell/MainWindow.h"
#include "shell/Program.h"
#include "store/TicketListQuery.h"
#include "shell/TicketView.h"
#include "shell/TreeViewMgr.h"
#include "shell/UserMessage.h"
#include "store/TicketRecord.h"
#include "workspace/TicketWindow.h"

namespace DorvexMobile::test {
namespace {

using dvx::MessageAnswer;

class MainWindowTest : public ::testing::Test {
protected:
    // The order matters: tickets exist before the window opens, and login precedes the load. The
    // five-row assertion is the base that later counts (3, 1, 0) narrow from.
    void SetUp() override {
        desk.AddTickets(LocalDesk::DefaultTickets(std::time(nullptr)));
        window = desk.OpenWindow();
        desk.LogIn();
        window->show();
        desk.Load(*window);
        ASSERT_EQ(window->List()->Count(), 5);
    }
    // Ticket ids in display order, row 0 first, so a whole sort order can be compared with one
    // vector.
    std::vector<int> Order() const {
        std::vector<int> ids;
        for (int i = 0; i < window->List()->Count(); ++i) ids.push_back(window->List()->Row(i)->ticketid);
        return ids;
    }
    // FindRow answers -1 for a ticket that is not listed (see the filtered-out test), so callers
    // pass ids known to be in the list.
    void Select(int ticketid) { window->List()->SelectRow(window->List()->FindRow(ticketid)); }
    // Answers the next modal dialog (Find Ticket) once it is up.
    void TypeIntoNextDialog(const QString& text) {
        // A zero-delay timer fires at the next turn of the event loop. If Dispatch has opened the
        // dialog by then, that loop runs inside it. The lambda scans all top-level widgets for a
        // visible FindTicketDialog, fills its edit and accepts it. With no visible dialog it does
        // nothing, so it must be set before the Dispatch call.
        QTimer::singleShot(0, [text] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* find = qobject_cast<FindTicketDialog*>(w); find && find->isVisible()) {
                    find->Edit()->setText(text);
                    find->accept();
                }
            }
        });
    }

    LocalDesk desk;
    std::unique_ptr<MainWindow> window;
};

// Menu texts are joined with "|" and separators shown as "-", so one comparison covers order and
// separators. All three view actions start checked, which matches view bits 7 in the next test.
TEST_F(MainWindowTest, TheWindowHasItsTitleStripAndMenu) {
    EXPECT_EQ(window->windowTitle(), "DorvexMobile");
    EXPECT_EQ(window->objectName(), "DMMainWnd");
    EXPECT_EQ(window->SyncKey()->text(), "Sync");
    EXPECT_EQ(window->MenuKey()->text(), "Menu");
    EXPECT_TRUE(window->Strip()->TreeButton()->text().startsWith("View All"));
    EXPECT_TRUE(window->Strip()->SortButton()->text().startsWith("Last Activity"));
    EXPECT_FALSE(window->Strip()->Spacer()->isEnabled());
    QStringList texts;
    for (QAction* a : window->MainMenu()->actions()) texts << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(texts.join("|"), "Open Ticket...|Find Ticket...|-|Search...|Filter...|Sort...|-|View|Tools|Help|-|Exit");
    for (int command : {Command::ViewAssigned, Command::ViewUnassigned, Command::ViewMine})
        EXPECT_TRUE(window->Action(command)->isChecked()) << command;
    EXPECT_FALSE(window->Tree()->Widget()->isVisible());
}

// With a 200 px strip, each button may take at most 100 px. The long tree caption is cut but keeps
// its marker suffix, and the spacer keeps at least 1 px between the buttons. QRect::right() is
// left+width-1, so a sort button flush with the edge ends at 199.
TEST_F(MainWindowTest, NarrowStripCutsEachButtonToHalfItsWidth) {
    CommandStrip* strip = window->Strip();
    strip->resize(200, strip->height());
    strip->SetTreeCaption("A department with a very long name indeed/Waiting for Customer (12)");
    strip->SetSortCaption("Last Activity");
    EXPECT_LE(strip->TreeButton()->width(), 100);
    EXPECT_LE(strip->SortButton()->width(), 100);
    EXPECT_TRUE(strip->TreeButton()->text().endsWith(QString::fromUtf8(" \u25BE")));
    EXPECT_GE(strip->Spacer()->width(), 1);
    EXPECT_LT(strip->TreeButton()->geometry().right(), strip->SortButton()->geometry().left());
    EXPECT_EQ(strip->SortButton()->geometry().right(), 199);
}

// Dispatch answers false for an id it has no handler for, leaving the window unchanged.
TEST_F(MainWindowTest, UnknownCommandsAreLeftAlone) { EXPECT_FALSE(window->Dispatch(4242)); }

// View bits form a mask: all views on is 7, and unchecking Mine gives 3, so Mine is bit 4. The
// reload is asynchronous, so the test counts Finished signals and waits before reading the three
// remaining rows.
TEST_F(MainWindowTest, UncheckingAViewStoresItsBitAndReloads) {
    int loads = 0;
    QObject::connect(window->Loader(), &TicketListLoader::Finished, [&] { ++loads; });
    ASSERT_TRUE(window->Dispatch(Command::ViewMine));
    EXPECT_EQ(dvx::Settings::ReadViewBits(), 3u);
    EXPECT_FALSE(window->Action(Command::ViewMine)->isChecked());
    ASSERT_TRUE(WaitFor([&] { return loads == 1; }));
    // Assigned to others or unassigned: 101 and 104 belong to staff 5.
    EXPECT_EQ(window->List()->Count(), 3);
    ASSERT_TRUE(window->Dispatch(Command::ViewMine));
    EXPECT_EQ(dvx::Settings::ReadViewBits(), 7u);
    EXPECT_TRUE(window->Action(Command::ViewMine)->isChecked());
}

// Triggering the menu action toggles exactly once: 7 loses the Unassigned bit 2 and becomes 5. A
// double toggle would leave 7.
TEST_F(MainWindowTest, MenuItemTogglesTheViewOnce) {
    window->Action(Command::ViewUnassigned)->trigger();
    EXPECT_EQ(dvx::Settings::ReadViewBits(), 5u);
    EXPECT_FALSE(window->Action(Command::ViewUnassigned)->isChecked());
}

// Due Date is stored as column 5. Ascending puts the ticket with no due time first, and descending
// is the exact reverse of that order.
TEST_F(MainWindowTest, SortCommandsStoreResortAndRelabel) {
    ASSERT_TRUE(window->Dispatch(Command::SortDueDate));
    EXPECT_EQ(dvx::Settings::ReadSortColumn(), 5u);
    EXPECT_TRUE(window->Strip()->SortButton()->text().startsWith("Due Date"));
    // No due time (0) sorts first ascending.
    EXPECT_EQ(Order(), (std::vector<int>{105, 104, 102, 101, 103}));
    ASSERT_TRUE(window->Dispatch(Command::SortDescending));
    EXPECT_EQ(dvx::Settings::ReadSortDirection(), 1u);
    EXPECT_TRUE(window->Strip()->SortButton()->text().startsWith("Due Date"));
    EXPECT_EQ(Order(), (std::vector<int>{103, 101, 102, 104, 105}));
    ASSERT_TRUE(window->Dispatch(Command::SortCreatorName));
    // The column switch keeps the direction setting written just above.
    EXPECT_EQ(Order(), (std::vector<int>{105, 104, 103, 102, 101}));  // case ignored: bob after Ann
}

TEST_F(MainWindowTest, TheSameSortKeyWritesNothingAndKeepsTheOrder) {
    // The list is first put in last-activity order by hand with direction 1, so the unchanged
    // order afterwards shows that dispatching the current key did not resort.
    window->List()->Model().Sort([](const dvx::ListItem& a, const dvx::ListItem& b) {
        return CompareTicketRows(dynamic_cast<const TicketListItemData*>(a.ownedData.get()),
                                 dynamic_cast<const TicketListItemData*>(b.ownedData.get()), kSortLastActivity, 1) < 0;
    });
    const auto before = Order();
    ASSERT_TRUE(window->Dispatch(Command::SortLastActivity));
    EXPECT_EQ(Order(), before);
    // Reading with a 999 default tells "never written" apart from any stored column.
    dvx::RegistryKey key;
    ASSERT_TRUE(key.Open());
    EXPECT_EQ(key.ReadNumber(dvx::Settings::kSortColumn, 999), 999u);  // never written
}

TEST_F(MainWindowTest, SortMenuMarksTheColumnAndDirection) {
    // Column 9 lies outside 0 to 7; with no direction written, Ascending is the marked direction.
    dvx::Settings::WriteNumber(dvx::Settings::kSortColumn, 9);
    dvx::AutoMenuPtr menu = window->BuildSortMenu();
    QStringList checked, texts;
    for (QAction* a : menu->actions()) {
        texts << (a->isSeparator() ? "-" : a->text());
        if (a->isChecked()) checked << a->text();
    }
    EXPECT_EQ(texts.join("|"),
              "Due Date|Creation Date|Last Activity|Status|Priority|Department|Creator Name|Last Replier|-|Ascending|"
              "Descending");
    EXPECT_EQ(checked.join("|"), "Due Date|Ascending");  // a column outside 0 to 7 marks Due Date
}

TEST_F(MainWindowTest, SelectionSurvivesSorting) {
    Select(102);
    ASSERT_TRUE(window->Dispatch(Command::SortDescending));
    // The selection follows the ticket, not its row index, through a resort.
    EXPECT_EQ(window->List()->Row(window->List()->SelectedIndex())->ticketid, 102);
}

// Filter is a toggle: two dispatches bring the panel back to hidden, and the tree button's checked
// state follows each time.
TEST_F(MainWindowTest, FilterTogglesTheTreePanelAndItsButton) {
    ASSERT_TRUE(window->Dispatch(Command::Filter));
    EXPECT_TRUE(window->IsTreeShown());
    EXPECT_TRUE(window->Strip()->TreeButton()->isChecked());
    ASSERT_TRUE(window->Dispatch(Command::Filter));
    EXPECT_FALSE(window->IsTreeShown());
    EXPECT_FALSE(window->Strip()->TreeButton()->isChecked());
}

TEST_F(MainWindowTest, ApplyingADepartmentHidesThePanelRelabelsAndNarrowsTheList) {
    window->Dispatch(Command::Filter);
    TreeViewMgr* tree = window->Tree();
    // The first department is the one whose caption starts with "Support". Applying it hides the
    // panel and relabels at once, while the narrowed list arrives only after the reload finishes.
    const TreeViewMgr::Handle support = tree->Departments().front();
    int loads = 0;
    QObject::connect(window->Loader(), &TicketListLoader::Finished, [&] { ++loads; });
    tree->Apply(support);
    EXPECT_FALSE(window->IsTreeShown());
    EXPECT_FALSE(window->Strip()->TreeButton()->isChecked());
    EXPECT_TRUE(window->Strip()->TreeButton()->text().startsWith("Support"));
    ASSERT_TRUE(WaitFor([&] { return loads == 1; }));
    EXPECT_EQ(window->List()->Count(), 3);
}

TEST_F(MainWindowTest, LeftAndRightOnTheListSwitchDepartments) {
    window->List()->setFocus();
    int loads = 0;
    QObject::connect(window->Loader(), &TicketListLoader::Finished, [&] { ++loads; });
    // The key stores the new tree selection synchronously: department 3, with -1 in the second
    // place. The list reload finishes later, hence the wait before counting its single row.
    QTest::keyClick(window->List(), Qt::Key_Left);  // from View All to the last department
    EXPECT_EQ(dvx::Settings::ReadTreeSelection(), (dvx::Settings::TreeSelection{3, -1}));
    ASSERT_TRUE(WaitFor([&] { return loads == 1; }));
    EXPECT_EQ(window->List()->Count(), 1);
}

struct ExitCase {
    const char* name;
    int leave;  // -1: not stored
    // As with leave, a negative value leaves kAskBeforeExit unwritten, so the stored default
    // applies.
    int ask;
    // The answer queued for the exit question; it only matters in cases where asked is true.
    MessageAnswer answer;
    bool asked, destroyed, minimised;
};

// Parameterised over ExitCase; MainWindowTest's SetUp gives each case a freshly loaded window.
class ExitTest : public MainWindowTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitTest, FollowsTheExitSettings) {
    const ExitCase& c = GetParam();
    if (c.leave >= 0) dvx::Settings::WriteNumber(dvx::Settings::kExitLeaves, static_cast<std::uint32_t>(c.leave));
    if (c.ask >= 0) dvx::Settings::WriteNumber(dvx::Settings::kAskBeforeExit, static_cast<std::uint32_t>(c.ask));
    desk.host.QueueAnswer(c.answer);
    bool destroyed = false;
    QObject::connect(window.get(), &MainWindow::Destroyed, [&] { destroyed = true; });
    ASSERT_TRUE(window->Dispatch(Command::Exit));
    EXPECT_EQ(BoxShown(desk.host, u"Are you sure you wish to exit DorvexMobile?"), c.asked);
    EXPECT_EQ(destroyed, c.destroyed);
    // Either form of minimised state counts, since isMinimized and the window-state flag are read
    // separately.
    EXPECT_EQ(window->isMinimized() || window->windowState() & Qt::WindowMinimized, c.minimised);
    // The title is checked only when a box was shown, because Boxes().back() needs at least one
    // entry.
    if (c.asked) {
        EXPECT_EQ(desk.host.Boxes().back().title, u"Question");
    }
}

// Leave 0 minimises without asking even with ask 1. With leave 1, ask 0 exits silently and ask 1
// lets the queued answer decide. Nothing stored behaves like leave 1 with ask 1. The final lambda
// makes each case's name the test's suffix.
INSTANTIATE_TEST_SUITE_P(
    Settings, ExitTest,
    ::testing::Values(ExitCase{"minimiseOnly", 0, 1, MessageAnswer::Yes, false, false, true},
                      ExitCase{"leaveWithoutAsking", 1, 0, MessageAnswer::Yes, false, true, false},
                      ExitCase{"askAndLeave", 1, 1, MessageAnswer::Yes, true, true, false},
                      ExitCase{"askAndStay", 1, 1, MessageAnswer::No, true, false, false},
                      ExitCase{"defaultsAsk", -1, -1, MessageAnswer::Yes, true, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, CancelCommandAndClosingRunTheExitProcedure) {
    dvx::Settings::WriteNumber(dvx::Settings::kAskBeforeExit, 1);
    desk.host.QueueAnswer(MessageAnswer::No);
    // close() runs the same exit procedure as the Exit command, so the No answer keeps the window
    // visible.
    window->close();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(BoxShown(desk.host, u"Are you sure you wish to exit DorvexMobile?"));
}

TEST_F(MainWindowTest, DialogsThatCannotBeMadeSaySo) {
    // A second window with only a host and hooks that report failure. Each command still counts as
    // handled (true), but an error box is shown instead of a dialog.
    MainWindowSetup setup;
    setup.host = &desk.host;
    setup.openSettings = [](QWidget*) { return false; };
    setup.openPendingChanges = [](QWidget*) { return false; };
    MainWindow other(std::move(setup));
    for (int command : {Command::Settings, Command::ManageDatabase}) {
        ASSERT_TRUE(other.Dispatch(command));
        ASSERT_FALSE(desk.host.Boxes().empty());
        EXPECT_EQ(desk.host.Boxes().back().text, u"Failed to create dialog!");
        EXPECT_EQ(desk.host.Boxes().back().title, u"Error");
    }
}

TEST_F(MainWindowTest, UserMessageOneOpensTheSettings) {
    int opened = 0;
    MainWindowSetup setup;
    setup.host = &desk.host;
    // The comma expression counts the call and then reports success.
    setup.openSettings = [&](QWidget*) { return ++opened, true; };
    MainWindow other(std::move(setup));
    // A posted event is delivered only when the event loop runs, hence WaitFor rather than a
    // direct check.
    QCoreApplication::postEvent(&other, new UserMessageEvent(dvx::kUserMessageOpenSettings));
    EXPECT_TRUE(WaitFor([&] { return opened == 1; }));
}

TEST_F(MainWindowTest, OpenTicketLoadsTheSelectedTicket) {
    std::vector<std::pair<int, int>> opened;
    QObject::connect(window.get(), &MainWindow::TicketOpened, [&](int id, int page) { opened.emplace_back(id, page); });
    // Both calls are needed so that neither the view nor its selection model keeps a current row;
    // OpenTicket then alerts instead of opening.
    window->List()->clearSelection();
    window->List()->selectionModel()->clear();
    ASSERT_TRUE(window->Dispatch(Command::OpenTicket));
    EXPECT_EQ(desk.host.Boxes().back().text, u"No ticket is currently selected.");
    EXPECT_EQ(desk.host.Boxes().back().title, u"Alert");
    Select(103);
    ASSERT_TRUE(window->Dispatch(Command::OpenTicket));
    ASSERT_TRUE(window->Dispatch(Command::OpenBilling));
    // OpenTicket opens the Info page; OpenBilling opens the same ticket on its billing page. A
    // wait-cursor depth of 0 afterwards means every wait cursor that was set was also removed.
    EXPECT_EQ(opened, (std::vector<std::pair<int, int>>{{103, Command::OpenInfo}, {103, Command::OpenBilling}}));
    EXPECT_EQ(desk.host.WaitCursorDepth(), 0);
}

TEST_F(MainWindowTest, OpeningShowsTheTicketWindowOrItsStandIn) {
    const std::size_t before = desk.host.Boxes().size();
    {
        // With no openTicket hook, the real TicketWindow opens. A 10 ms repeating timer polls the
        // top-level widgets while it is up, notes the main window's title, rejects the ticket
        // window and stops itself.
        MainWindowSetup setup;
        setup.host = &desk.host;
        MainWindow own(std::move(setup));
        desk.Load(own);
        own.List()->SelectRow(own.List()->FindRow(103));
        QString shownOver;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* ticket = qobject_cast<TicketWindow*>(w); ticket && ticket->isVisible()) {
                    shownOver = own.windowTitle();
                    ticket->reject();
                    closer.stop();
                }
            }
        });
        closer.start(10);
        ASSERT_TRUE(own.Dispatch(Command::OpenTicket));
        // While a ticket is open the main title shows its ID, and it is restored once the ticket
        // window closes.
        EXPECT_EQ(shownOver, "ABC-103");
        EXPECT_EQ(own.windowTitle(), "DorvexMobile");
    }

    MainWindowSetup setup;
    setup.host = &desk.host;
    std::vector<int> shown;
    // A hook here replaces the ticket window; the box count shows that opening adds no box of its
    // own.
    setup.openTicket = [&](const TicketRecord& ticket, int) { shown.push_back(ticket.ticketid); };
    MainWindow withStandIn(std::move(setup));
    desk.Load(withStandIn);
    withStandIn.List()->SelectRow(withStandIn.List()->FindRow(103));
    ASSERT_TRUE(withStandIn.Dispatch(Command::OpenTicket));
    EXPECT_EQ(shown, std::vector<int>{103});
    EXPECT_EQ(desk.host.Boxes().size(), before) << "opening says nothing of its own";
}

TEST_F(MainWindowTest, FindTicketSelectsTheRowAndOpensIt) {
    std::vector<int> opened;
    QObject::connect(window.get(), &MainWindow::TicketOpened, [&](int id, int) { opened.push_back(id); });
    // The dialog answer is arranged before Dispatch, so Find completes within the call; the row is
    // both opened and selected.
    TypeIntoNextDialog("ABC-102");
    ASSERT_TRUE(window->Dispatch(Command::FindTicket));
    EXPECT_EQ(opened, std::vector<int>{102});
    EXPECT_EQ(window->List()->Row(window->List()->SelectedIndex())->ticketid, 102);
}

TEST_F(MainWindowTest, FindTicketTellsWhenTheIdIsUnknown) {
    // The unknown ID is quoted back as typed, apostrophe included.
    TypeIntoNextDialog("it's-not-there");
    ASSERT_TRUE(window->Dispatch(Command::FindTicket));
    EXPECT_EQ(desk.host.Boxes().back().text, u"A ticket with the ID 'it's-not-there' was not found.");
}

TEST_F(MainWindowTest, FindTicketOpensATicketFilteredOutOfTheList) {
    // Viewing only unassigned tickets drops 103 from the list, yet Find still opens it, so the
    // lookup reaches beyond the listed rows.
    dvx::Settings::WriteNumber(dvx::Settings::kViewBits, kViewUnassigned);
    desk.Load(*window);
    ASSERT_EQ(window->List()->FindRow(103), -1);
    std::vector<int> opened;
    QObject::connect(window.get(), &MainWindow::TicketOpened, [&](int id, int) { opened.push_back(id); });
    TypeIntoNextDialog("ABC-103");
    window->Dispatch(Command::FindTicket);
    EXPECT_EQ(opened, std::vector<int>{103});
}

TEST_F(MainWindowTest, AboutNamesTheVersionAndPlatform) {
    QString version;
    // Any visible QDialog is taken as the About box; its label named versionText is read before
    // the dialog is accepted.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* about = qobject_cast<QDialog*>(w); about && about->isVisible()) {
                if (auto* text = about->findChild<QLabel*>("versionText")) version = text->text();
                about->accept();
            }
        }
    });
    ASSERT_TRUE(window->Dispatch(Command::About));
    EXPECT_EQ(version, "DorvexMobile 3.0.4.6 (Linux)");
}

// The list loader creates the database on its own thread; the tree hears of it on the window's.
TEST_F(MainWindowTest, ANewDatabaseEmptiesTheTree) {
    // The default desk has three departments, so the empty tree afterwards comes from the new
    // database.
    ASSERT_EQ(window->Tree()->Departments().size(), 3u);
    const std::string data = dvx::DataDirectory().ToUtf8();
    // A login answer file in the data directory and a path to a database file not yet there make
    // the next load create one. A Yes is queued for a question box the load raises.
    std::ofstream(data + "Login.XML") << LocalDesk::LoginAnswer();
    ASSERT_TRUE(dvx::Settings::WriteString(dvx::Settings::kDatabasePath, dvx::String::FromUtf8(data + "new.db")));
    desk.host.QueueAnswer(MessageAnswer::Yes);
    desk.Load(*window);
    ASSERT_TRUE(BoxShown(desk.host, u"Database created successfully."));
    // The tree empties only when the window's thread hears of the new database, so the test waits.
    // Its selection then falls back to the root, captioned "View All".
    ASSERT_TRUE(WaitFor([&] { return window->Tree()->Departments().empty(); }));
    EXPECT_EQ(window->Tree()->Selected(), window->Tree()->RootNode());
    EXPECT_EQ(window->Tree()->Caption(), "View All");
}

// A list the database cannot give keeps the rows it had, after the database's own words and the
// list's.
TEST_F(MainWindowTest, AFailedLoadingSaysWhyTwiceAndKeepsTheRows) {
    const std::vector<int> before = Order();
    // With the table renamed, the list query fails, and exactly two boxes follow.
    desk.Exec("ALTER TABLE tickets RENAME TO tickets_elsewhere");
    const std::size_t boxes = desk.host.Boxes().size();
    desk.Load(*window);
    const auto shown = desk.host.Boxes();
    ASSERT_EQ(shown.size(), boxes + 2);
    const auto& why = shown[boxes];
    const auto& then = shown[boxes + 1];
    // rfind with position 0 is a starts-with test on the detailed SQL error text.
    EXPECT_EQ(why.text.ToUtf8().rfind("An error occurred while querying the database! SQL Error #1: '", 0), 0u)
        << why.text.ToUtf8();
    EXPECT_NE(why.text.ToUtf8().find("tickets"), std::string::npos) << why.text.ToUtf8();
    EXPECT_EQ(then.text, u"An error occurred while querying the database!");
    EXPECT_EQ(why.title, u"Error");
    EXPECT_EQ(then.title, u"Error");
    EXPECT_EQ(Order(), before);
}

// The first filling reads the stored login before the list: a list of the staff member's own
// tickets needs the staff id from it.
TEST(FirstFilling, ReadsTheStoredLoginBeforeTheList) {
    LocalDesk desk;
    desk.AddTickets(LocalDesk::DefaultTickets(std::time(nullptr)));
    ASSERT_TRUE(SaveLoginXML(dvx::FromUtf8(LocalDesk::LoginAnswer())));
    // Only the Mine view, so the list depends on the staff id held in the login.
    ASSERT_TRUE(dvx::Settings::WriteNumber(dvx::Settings::kViewBits, kViewMine));
    {
        // Nothing read yet, as at a start; an earlier test's login would hide the order.
        XMLMgrLock mgr;
        // Clearing the XML manager and publishing an empty snapshot leaves no login in memory, as
        // at a start.
        mgr->Clear();
        PublishLogin(std::make_shared<LoginSnapshot>());
    }
    auto window = desk.OpenWindow();
    int finished = 0;
    QObject::connect(window->Loader(), &TicketListLoader::Finished, [&] { ++finished; });
    FillFirstTime(*window, desk.host);
    ASSERT_TRUE(WaitFor([&] { return finished > 0; }));
    std::vector<int> first;
    for (int i = 0; i < window->List()->Count(); ++i) first.push_back(window->List()->Row(i)->ticketid);
    // The rows are sorted by id so the check does not depend on the sort settings.
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first, (std::vector<int>{101, 104}));  // staff 5's
    EXPECT_EQ(window->Tree()->Departments().size(), 3u);
    // The streamed text is evaluated only on failure, when the box list is not empty, so front()
    // has an entry.
    EXPECT_TRUE(desk.host.Boxes().empty()) << dvx::ToUtf8(desk.host.Boxes().front().text.View());
}

// ---- quick actions ----

TEST_F(MainWindowTest, QuickActionMenuReflectsTheTicket) {
    // Ticket 104 is marked for deletion through a deletes row. The menu then shows the attachment
    // wish checked but disabled, next to a checked deletion mark.
    desk.Exec("INSERT INTO deletes VALUES (104)");
    Select(104);
    dvx::AutoMenuPtr menu = window->BuildQuickActionMenu();
    ASSERT_TRUE(menu);
    QStringList texts;
    for (QAction* a : menu->actions()) texts << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(texts.join("|"), "Download Attachments|-|Mark for Deletion|-|Status|Priority|-|Open and View");
    QAction* attachments = menu->actions()[0];
    QAction* deletion = menu->actions()[2];
    EXPECT_TRUE(attachments->isChecked());
    EXPECT_FALSE(attachments->isEnabled());
    EXPECT_TRUE(deletion->isChecked());
    QStringList statuses;
    // Each status action carries its command id as data; the asterisk marks 104's current status,
    // On Hold.
    for (QAction* a : menu->actions()[4]->menu()->actions())
        statuses << a->text() + (a->isChecked() ? "*" : "") + "=" + QString::number(a->data().toInt());
    EXPECT_EQ(statuses.join("|"), "Open=60001|On Hold*=60002|Closed=60003");
}

TEST_F(MainWindowTest, ChangingTheStatusAppliesTheChangeAndUpdatesTheRow) {
    Select(101);
    // The change goes through the write queue, so the results are read only after the writes
    // finish. The ticket row, a type 2 pending change and the list row in place all hold status 3.
    window->RunQuickAction(Command::StatusBase + 3);
    ASSERT_TRUE(WaitForQueueWrites());
    EXPECT_EQ(desk.Count("SELECT ticketstatusid FROM tickets WHERE ticketid=101"), 3);
    EXPECT_EQ(desk.Count("SELECT data FROM propchanges WHERE ticketid=101 AND type=2"), 3);
    EXPECT_EQ(window->List()->Row(window->List()->FindRow(101))->ticketstatusid, 3);
}

TEST_F(MainWindowTest, StatusChangeRemovesTheRowWhenTheTreeShowsOnlyTheOldStatus) {
    // Tree selection {1, 1} narrows the list to ticket 101. Giving it status 2 takes it out of
    // what the tree shows, so the row is removed.
    dvx::Settings::WriteTreeSelection({1, 1});
    desk.Load(*window);
    ASSERT_EQ(window->List()->Count(), 1);
    Select(101);
    window->RunQuickAction(Command::StatusBase + 2);
    ASSERT_TRUE(WaitForQueueWrites());
    EXPECT_EQ(window->List()->Count(), 0);
}

// Status and priority alike: the row's own value, an id the login data does not hold and a save
// that fails each leave the ticket, the queue and the row as they were.
TEST_F(MainWindowTest, PropertyChangesThatCannotApplyLeaveTheRow) {
    enum class Way { Same, Unknown, SaveFails };
    for (const bool status : {true, false}) {
        for (const Way way : {Way::Same, Way::Unknown, Way::SaveFails}) {
            SCOPED_TRACE(std::string(status ? "status " : "priority ") + std::to_string(static_cast<int>(way)));
            // Dropping propchanges makes the save fail. It is recreated after the three ways of
            // each kind, so the priority pass sees the table again until its own SaveFails step.
            if (way == Way::SaveFails) desk.Exec("DROP TABLE IF EXISTS propchanges");
            Select(101);
            const TicketListItemData* row = window->List()->Row(window->List()->FindRow(101));
            ASSERT_NE(row, nullptr);
            const std::int32_t before = status ? row->ticketstatusid : row->priorityid;
            // If the current value is 1 the other is 2; otherwise it is 1.
            const std::int32_t other = before == 1 ? 2 : 1;  // both a status and a priority of the desk
            // Same re-sends the current value, Unknown uses 42, and SaveFails uses a valid other
            // value.
            const std::int32_t target = way == Way::Same ? before : way == Way::Unknown ? 42 : other;
            const std::size_t boxes = desk.host.Boxes().size();
            window->RunQuickAction((status ? Command::StatusBase : Command::PriorityBase) + target);
            ASSERT_TRUE(WaitForQueueWrites());
            row = window->List()->Row(window->List()->FindRow(101));
            EXPECT_EQ(status ? row->ticketstatusid : row->priorityid, before);
            EXPECT_EQ(desk.Count(status ? "SELECT ticketstatusid FROM tickets WHERE ticketid=101"
                                        : "SELECT priorityid FROM tickets WHERE ticketid=101"),
                      before);
            switch (way) {
                case Way::Same: EXPECT_EQ(desk.host.Boxes().size(), boxes); break;
                case Way::Unknown: EXPECT_EQ(desk.host.Boxes().back().text, u"An internal error has occurred!"); break;
                case Way::SaveFails: EXPECT_EQ(desk.host.Boxes().back().text, u"Unable to update database!"); break;
            }
            // The pending-change count is checked only while the table exists.
            if (way != Way::SaveFails) {
                EXPECT_EQ(desk.Count("SELECT COUNT(*) FROM propchanges"), 0);
            }
        }
        desk.Exec("CREATE TABLE IF NOT EXISTS propchanges (ticketid int,data int,type int(1),PRIMARY KEY (ticketid, type))");
    }
}

TEST_F(MainWindowTest, PriorityChangeResortsWhenSortedByPriority) {
    window->Dispatch(Command::SortPriority);
    const int first = window->List()->Row(0)->ticketid;
    Select(first);
    // The priority 2 change is written as a type 3 pending change with data 2. The row moves off
    // the top because the list is sorted by priority.
    window->RunQuickAction(Command::PriorityBase + 2);
    ASSERT_TRUE(WaitForQueueWrites());
    EXPECT_EQ(desk.Count("SELECT data FROM propchanges WHERE type=3"), 2);
    EXPECT_NE(window->List()->Row(0)->ticketid, first);
}

TEST_F(MainWindowTest, AttachmentWishToggles) {
    Select(101);
    // The first run sets wantatt and the row flag; the second clears both, so the quick action is
    // a toggle.
    window->RunQuickAction(Command::DownloadAttachments);
    ASSERT_TRUE(WaitForQueueWrites());
    EXPECT_EQ(desk.Count("SELECT wantatt FROM tickets WHERE ticketid=101"), 1);
    EXPECT_EQ(window->List()->Row(window->List()->FindRow(101))->flags, static_cast<std::uint32_t>(kRowWantsAttachments));
    window->RunQuickAction(Command::DownloadAttachments);
    ASSERT_TRUE(WaitForQueueWrites());
    EXPECT_EQ(desk.Count("SELECT wantatt FROM tickets WHERE ticketid=101"), 0);
    EXPECT_EQ(window->List()->Row(window->List()->FindRow(101))->flags, 0u);
}

TEST_F(MainWindowTest, MarkingForDeletionAsksAndUnmarkingDoesNot) {
    Select(102);
    // With No, the question is shown and nothing is written. With Yes, a deletes row and the row
    // flag appear. A third run unmarks without asking and removes both.
    desk.host.QueueAnswer(MessageAnswer::No);
    window->RunQuickAction(Command::MarkForDeletion);
    ASSERT_TRUE(WaitForQueueWrites());
    EXPECT_EQ(desk.host.Boxes().back().text, u"Are you sure you want to mark this Ticket for deletion?");
    EXPECT_EQ(desk.host.Boxes().back().title, u"Alert");
    EXPECT_EQ(desk.Count("SELECT COUNT(*) FROM deletes"), 0);

    desk.host.QueueAnswer(MessageAnswer::Yes);
    window->RunQuickAction(Command::MarkForDeletion);
    ASSERT_TRUE(WaitForQueueWrites());
    EXPECT_EQ(desk.Count("SELECT COUNT(*) FROM deletes WHERE ticketid=102"), 1);
    EXPECT_EQ(window->List()->Row(window->List()->FindRow(102))->flags, static_cast<std::uint32_t>(kRowMarkedForDeletion));

    const std::size_t boxes = desk.host.Boxes().size();
    window->RunQuickAction(Command::MarkForDeletion);
    ASSERT_TRUE(WaitForQueueWrites());
    EXPECT_EQ(desk.host.Boxes().size(), boxes);
    EXPECT_EQ(desk.Count("SELECT COUNT(*) FROM deletes"), 0);
    EXPECT_EQ(window->List()->Row(window->List()->FindRow(102))->flags, 0u);
}

TEST_F(MainWindowTest, UnmarkingShowsTheAttachmentWishAgain) {
    desk.Exec("INSERT INTO deletes VALUES (104)");
    // Reloading after the insert lets the row read the mark. Unmarking then leaves only the
    // attachment-wish flag that the mark had hidden.
    desk.Load(*window);
    Select(104);
    window->RunQuickAction(Command::MarkForDeletion);
    ASSERT_TRUE(WaitForQueueWrites());
    EXPECT_EQ(window->List()->Row(window->List()->FindRow(104))->flags, static_cast<std::uint32_t>(kRowWantsAttachments));
}

}  // namespace
}  // namespace DorvexMobile::test
