// The ticket window over a real database: which page opens, the keys at the tab strip, paging
// through posts, load failures, and opening from the main window.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTabBar>
#include <QTest>

#include "UiTestSupport.h"
#include "core/Settings.h"
#include "core/TimeFormat.h"
#include "shell/Ids.h"
#include "shell/ListFont.h"
#include "shell/MainWindow.h"
#include "shell/TicketView.h"
#include "store/DatabaseLifecycle.h"
#include "store/SQLiteTickets.h"
#include "store/TicketQueries.h"
#include "widgets/DialogListCtrl.h"
#include "widgets/PageSelector.h"
#include "widgets/PostListView.h"
#include "workspace/CurrentTicket.h"
#include "workspace/InfoPage.h"
#include "shell/OpenTicketWindow.h"
#include "workspace/SectionPage.h"
#include "workspace/TicketWindow.h"

namespace DorvexMobile::test {
namespace {

namespace W = Workspace;
using W::BillingTab;
using W::ForwardTab;
using W::InfoTab;
using W::ReleaseTab;
using W::ReplyTab;

// The ticket the window tests open; AddPosts defaults to it.
constexpr int kTicket = 103;

class TicketWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        desk.AddTickets(LocalDesk::DefaultTickets(dvx::Now()));
        // Five posts per page sets the paging every test below counts on.
        ASSERT_TRUE(dvx::Settings::WriteNumber(dvx::Settings::kPostsPerPage, 5));
        SQLiteTickets connection;
        ASSERT_TRUE(connection.Open(DefaultDatabasePath()));
        // CurrentTicket gives access to the ticket being shown, as OpeningTest reads it back;
        // ticket 103 is loaded into it before any window is built, since windows take no ticket
        // id.
        CurrentTicket current;
        ASSERT_TRUE(LoadTicket(connection, kTicket, *current));
    }

    void AddPosts(int count, int ticketid = kTicket) {
        // All inserts run in one transaction. Each post id is ticketid * 1000 + i, so post 7 of
        // ticket 103 is 103007 and the modulo in PostsShown gives back 7.
        std::string sql = "BEGIN;";
        for (int i = 1; i <= count; ++i) {
            const std::string id = std::to_string(ticketid * 1000 + i);
            sql += "INSERT INTO ticketposts VALUES (" + std::to_string(ticketid) + "," + id +
                   ",1167696300,'2 Jan 2007','Carla Chen','carla@example.com',0,0,0,0," + std::to_string(i % 5) +
                   ",0,0,'Post " + std::to_string(i) + ": the invoice was charged twice.');";
        }
        desk.Exec(sql + "COMMIT;");
    }
    void AddNoteAndBilling() {
        // One note and one billing entry for ticket 103; they head the post list on every page.
        desk.Exec("INSERT INTO notes VALUES (103,1,1167696300,'Dana','Called the bank.','ticketnote');"
                  "INSERT INTO billing VALUES (103,1,1167696300,'Dana',75,60,'Phone call');");
    }

    std::unique_ptr<TicketWindow> Open(int command) {
        // The command chooses the first page; showing and processing events makes the page and its
        // bar visible before the checks.
        auto window = std::make_unique<TicketWindow>(desk.host, command, nullptr, 1);
        window->resize(480, 800);
        window->show();
        QCoreApplication::processEvents();
        return window;
    }

    // The posts in the list, by their number in the fixture.
    static std::vector<int> PostsShown(const TicketWindow& window) {
        std::vector<int> ids;
        const TicketPostListView* list = window.Info()->List();
        for (int i = 0; i < list->Count(); ++i)
            if (list->Entry(i).type == PostListEntry::Post) ids.push_back(list->Entry(i).post.ticketpostid % 1000);
        return ids;
    }

    static void TabKey(TicketWindow& window, Qt::Key key) {
        // Focus moves to the tab strip first so the key lands there rather than inside a page.
        window.Tabs()->setFocus();
        QTest::keyClick(window.Tabs(), key);
    }

    LocalDesk desk;
};

TEST_F(TicketWindowTest, TheOpenCommandPicksTheFirstPageAndItsBar) {
    struct Case {
        int command;
        int page;
        int bar;
    } cases[] = {
        {Command::OpenInfo, InfoTab, W::Resource::WindowBar},       {Command::OpenReply, ReplyTab, W::Resource::ReplyBar},
        {Command::OpenRelease, ReleaseTab, W::Resource::ReleaseBar}, {Command::OpenForward, ForwardTab, W::Resource::ForwardBar},
        {Command::OpenBilling, BillingTab, W::Resource::BillingBar}, {Command::OpenTicket, InfoTab, W::Resource::WindowBar},
        {0, InfoTab, W::Resource::WindowBar},
    };
    // Commands OpenTicket and 0 both fall back to the Info page and the window bar; each bar's
    // object name is id followed by its resource number.
    for (const Case& c : cases) {
        auto window = Open(c.command);
        EXPECT_EQ(window->ShownPage(), c.page) << c.command;
        EXPECT_EQ(window->Tabs()->currentIndex(), c.page) << c.command;
        EXPECT_TRUE(window->Page(c.page)->isVisible());
        ASSERT_TRUE(window->ShownBar());
        EXPECT_EQ(window->ShownBar()->objectName(), QStringLiteral("id%1").arg(c.bar)) << c.command;
        EXPECT_TRUE(window->ShownBar()->isVisible());
        // Exactly one bar is in view.
        int visibleBars = 0;
        for (SoftKeyBar* bar : window->findChildren<SoftKeyBar*>()) visibleBars += bar->isVisible() ? 1 : 0;
        EXPECT_EQ(visibleBars, 1) << c.command;
    }
    QStringList labels;
    auto window = Open(Command::OpenInfo);
    for (int i = 0; i < window->Tabs()->count(); ++i) labels << window->Tabs()->tabText(i);
    // Tab order, which the page constants index.
    EXPECT_EQ(labels, (QStringList{"Info", "Reply", "Release", "Forward", "Billing"}));
    EXPECT_EQ(window->Tabs()->objectName(), QStringLiteral("id1003"));
}

TEST_F(TicketWindowTest, ArrowsMoveBetweenTabsWhenThereIsOnePageOfPosts) {
    // Five posts fill exactly one page, so the selector is hidden and the arrows change tabs
    // instead.
    AddPosts(5);
    auto window = Open(Command::OpenInfo);
    EXPECT_FALSE(window->Info()->SelectorVisible());
    TabKey(*window, Qt::Key_Right);
    EXPECT_EQ(window->ShownPage(), ReplyTab);
    EXPECT_EQ(window->Tabs()->currentIndex(), ReplyTab);
    TabKey(*window, Qt::Key_Left);
    EXPECT_EQ(window->ShownPage(), InfoTab);
    // Left on the first tab stays put; the tabs do not wrap.
    TabKey(*window, Qt::Key_Left);
    EXPECT_EQ(window->ShownPage(), InfoTab);
    // The soft keys: "Reply" shows the Reply page, its "Cancel" comes back.
    window->WindowBar()->Key(W::Command::ReplyKey)->click();
    EXPECT_EQ(window->ShownPage(), ReplyTab);
    window->ReplyPage()->Bar()->Key(Command::Cancel)->click();
    EXPECT_EQ(window->ShownPage(), InfoTab);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(TicketWindowTest, ArrowsTurnThePostPageWhenThereAreSeveral) {
    // Twelve posts at five a page make three pages of 5, 5 and 2.
    AddPosts(12);
    auto window = Open(Command::OpenInfo);
    ASSERT_TRUE(window->Info()->SelectorVisible());
    EXPECT_EQ(PostsShown(*window), (std::vector<int>{1, 2, 3, 4, 5}));
    TabKey(*window, Qt::Key_Left);  // on the first page: nothing
    EXPECT_EQ(window->Info()->Selector()->CurrentPage(), 1);
    // With the selector shown, Right turns the post page and the tab stays on Info.
    TabKey(*window, Qt::Key_Right);
    EXPECT_EQ(window->ShownPage(), InfoTab);
    EXPECT_EQ(window->Info()->Selector()->CurrentPage(), 2);
    EXPECT_EQ(PostsShown(*window), (std::vector<int>{6, 7, 8, 9, 10}));
    TabKey(*window, Qt::Key_Right);
    TabKey(*window, Qt::Key_Right);  // on the last page: nothing
    EXPECT_EQ(window->Info()->Selector()->CurrentPage(), 3);
    EXPECT_EQ(PostsShown(*window), (std::vector<int>{11, 12}));
    // Up and down at the tab strip scroll the list.
    window->Info()->List()->resize(480, 100);
    TabKey(*window, Qt::Key_Down);
    EXPECT_LT(window->Info()->List()->ScrollOffset(), 0);
}

TEST_F(TicketWindowTest, PagesOfPostsUnderTheNotesAndBillingEntries) {
    // Ten posts make exactly two full pages with no empty third; five fit on one page and hide the
    // strip.
    struct Case {
        int posts;
        std::vector<std::vector<int>> pages;  // empty: no strip
    } cases[] = {
        {12, {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {11, 12}}},
        {10, {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}}},
        {5, {}},
    };
    for (const Case& c : cases) {
        // The tables are emptied for each case so rows do not pile up across cases.
        desk.Exec("DELETE FROM ticketposts; DELETE FROM notes; DELETE FROM billing;");
        AddPosts(c.posts);
        AddPosts(3, 104);  // another ticket's posts stay out
        AddNoteAndBilling();
        auto window = Open(Command::OpenInfo);
        InfoPage& info = *window->Info();
        EXPECT_EQ(info.SelectorVisible(), !c.pages.empty()) << c.posts;
        if (c.pages.empty()) {
            EXPECT_EQ(PostsShown(*window).size(), static_cast<std::size_t>(c.posts));
            continue;
        }
        EXPECT_EQ(info.Selector()->PageCount(), static_cast<int>(c.pages.size()));
        for (std::size_t page = 0; page < c.pages.size(); ++page) {
            // Scrolled down before each turn; every turn comes back to the top.
            info.List()->ScrollToPosition(3);
            // Pages are picked the way the selector would notify them, numbered from 1.
            info.OnNotify(PageSelector::kPageSelected, static_cast<int>(page + 1));
            EXPECT_EQ(info.List()->ScrollOffset(), 0);
            EXPECT_EQ(PostsShown(*window), c.pages[page]) << c.posts << " page " << page + 1;
            // The note and billing entry lead each page, ahead of its posts.
            EXPECT_EQ(info.List()->Entry(0).type, PostListEntry::Note);
            EXPECT_EQ(info.List()->Entry(1).type, PostListEntry::Billing);
            EXPECT_EQ(info.Selector()->CurrentPage(), static_cast<int>(page + 1));
        }
    }
    // None of the loads raised a message box.
    EXPECT_TRUE(desk.host.Boxes().empty());
}

TEST_F(TicketWindowTest, EachFailedLoadSaysWhatIsMissingAndTheRestStillLoads) {
    AddPosts(3);
    // Without these tables the note and billing loads fail, while the posts still load.
    desk.Exec("DROP TABLE notes; DROP TABLE billing;");
    auto window = Open(Command::OpenInfo);
    // One box per failed load, notes first, then billing.
    ASSERT_EQ(desk.host.Boxes().size(), 2u);
    EXPECT_EQ(desk.host.Boxes()[0].text, u"One or more notes associated with the Ticket could not be retrieved!");
    EXPECT_EQ(desk.host.Boxes()[1].text,
              u"One or more billing entries associated with the Ticket could not be retrieved!");
    for (const auto& box : desk.host.Boxes()) {
        EXPECT_EQ(box.title, u"Error");
        EXPECT_EQ(box.icon, dvx::MessageIcon::Exclamation);
    }
    EXPECT_EQ(PostsShown(*window).size(), 3u);

    desk.Exec("DROP TABLE ticketposts;");
    // Turning to page 2 after the posts table is gone reports the posts failure.
    window->Info()->OnNotify(PageSelector::kPageSelected, 2);
    EXPECT_EQ(desk.host.Boxes().back().text, u"One or more posts associated with the Ticket could not be retrieved!");
    EXPECT_EQ(PostsShown(*window).size(), 3u);  // what was shown stays
}

TEST_F(TicketWindowTest, EnterAtTheTabStripClosesAndDropsUnsavedEdits) {
    auto window = Open(Command::OpenReply);
    // A field holding text on the first reply form stands for an unsaved edit; the form parents
    // it.
    auto* typed = new QLineEdit(window->ReplyPage()->Stack()->Form(0));
    typed->setText(QStringLiteral("not saved"));
    TabKey(*window, Qt::Key_Return);
    EXPECT_FALSE(window->isVisible());
    // A result of 0, no box and no reply row show the edit was dropped without asking.
    EXPECT_EQ(window->result(), 0);
    EXPECT_TRUE(desk.host.Boxes().empty());
    EXPECT_EQ(desk.Count("SELECT count(*) FROM replies"), 0);

    // Escape sent to the window itself closes it as well.
    for (Qt::Key key : {Qt::Key_Escape}) {
        auto again = Open(Command::OpenInfo);
        QTest::keyClick(again.get(), key);
        EXPECT_FALSE(again->isVisible());
    }
}

TEST_F(TicketWindowTest, TheReplyAndReleasePagesOpenTheirSectionsTheFirstTimeOnly) {
    auto window = Open(Command::OpenInfo);
    DialogListCtrl& reply = *window->ReplyPage()->Stack();
    DialogListCtrl& release = *window->ReleasePage()->Stack();
    QStringList titles;
    for (int i = 0; i < reply.Count(); ++i) titles << reply.Title(i);
    EXPECT_EQ(titles, (QStringList{"Send Reply", "Properties", "Add Note", "Attach File", "Attach Handwriting"}));
    EXPECT_EQ(release.Count(), 2);
    EXPECT_EQ(release.Title(0), QStringLiteral("Properties"));
    EXPECT_EQ(release.Title(1), QStringLiteral("Add Note"));

    window->ShowPage(ReplyTab);
    // The first showing opens only the first reply section.
    EXPECT_TRUE(reply.IsOpen(0));
    EXPECT_FALSE(reply.IsOpen(1));
    reply.CloseSection(0);
    window->ShowPage(InfoTab);
    window->ShowPage(ReplyTab);
    // Closing and reopening shows the closed section stays closed.
    EXPECT_FALSE(reply.IsOpen(0));  // later showings keep what the user chose

    window->ShowPage(ReleaseTab);
    EXPECT_TRUE(release.IsOpen(0));
    // The release page opens both of its sections on its first showing.
    EXPECT_TRUE(release.IsOpen(1));
    // Keys at the tab strip go to the shown page's stack.
    TabKey(*window, Qt::Key_Down);
    // Down moved focus from section 0 to section 1 of the release stack.
    EXPECT_EQ(release.FocusedSection(), 1);
}

TEST_F(TicketWindowTest, F1AndF2PressTheShownPagesSoftKeys) {
    auto window = Open(Command::OpenInfo);
    // The window is made active so F1 and F2 reach it.
    window->activateWindow();
    QTest::keyClick(window.get(), Qt::Key_F1);  // "Reply"
    EXPECT_EQ(window->ShownPage(), ReplyTab);
    QTest::keyClick(window.get(), Qt::Key_F2);  // "Cancel"
    EXPECT_EQ(window->ShownPage(), InfoTab);
    window->ShowPage(ReplyTab);
    QTest::keyClick(window.get(), Qt::Key_F1);  // "Update" with nothing changed closes
    EXPECT_FALSE(window->isVisible());
}

// ---- opening from the main window ----

class OpeningTest : public ::testing::Test {
protected:
    // Built in the constructor; while the ticket window is open, the callback records the main
    // window's title, the page shown and the current ticket id.
    OpeningTest() {
        desk.AddTickets(LocalDesk::DefaultTickets(dvx::Now()));
        MainWindowSetup setup;
        setup.host = &desk.host;
        setup.listParams = TicketListParams();
        setup.openTicket = [this](const TicketRecord& ticket, int command) {
            OpenTicketWindow(window.get(), desk.host, ticket, command, [this](TicketWindow& opened) {
                seenTitle = window->windowTitle();
                seenPage = opened.ShownPage();
                CurrentTicket current;
                seenTicket = current->ticketid;
            });
        };
        window = std::make_unique<MainWindow>(std::move(setup));
        window->show();
        desk.Load(*window);
    }

    QRect RowOf(int ticketid) {
        const int row = window->List()->FindRow(ticketid);
        // doItemsLayout forces the layout so visualRect returns a real rectangle before any click.
        window->List()->doItemsLayout();
        return window->List()->visualRect(window->List()->model()->index(row, 0));
    }

    LocalDesk desk;
    std::unique_ptr<MainWindow> window;
    QString seenTitle;
    int seenPage = -1;
    int seenTicket = -1;
};

TEST_F(OpeningTest, ATapOnARowOpensItsInfoPageUnderItsDisplayId) {
    ASSERT_GE(window->List()->FindRow(102), 0);
    ASSERT_TRUE(RowOf(102).isValid());
    // A click at the centre of the row opens ticket 102.
    QTest::mouseClick(window->List()->viewport(), Qt::LeftButton, {}, RowOf(102).center());
    EXPECT_EQ(seenTicket, 102);
    EXPECT_EQ(seenPage, InfoTab);
    // While the ticket is open the main window's title is the ticket's display id; after it closes
    // the title is back.
    EXPECT_EQ(seenTitle, QStringLiteral("ABC-102"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("DorvexMobile"));
}

TEST_F(OpeningTest, EnterAndTheOpenAndViewMenuOpenTheSelectedTicket) {
    window->List()->SelectRow(window->List()->FindRow(104));
    window->List()->setFocus();
    // Return on the focused list opens the selected ticket on its Info page.
    QTest::keyClick(window->List(), Qt::Key_Return);
    EXPECT_EQ(seenTicket, 104);
    EXPECT_EQ(seenPage, InfoTab);
    window->List()->SelectRow(window->List()->FindRow(101));
    // Each quick action opens the selected ticket on the page it names; the billing action reuses
    // selection 101.
    window->RunQuickAction(Command::OpenForward);
    EXPECT_EQ(seenTicket, 101);
    EXPECT_EQ(seenPage, ForwardTab);
    window->RunQuickAction(Command::OpenBilling);
    EXPECT_EQ(seenPage, BillingTab);
}

}  // namespace
}  // namespace DorvexMobile::test

namespace DorvexMobile::test {
namespace {

TEST(TicketWindowSize, NeverLargerThanTheScreen) {
    LocalDesk desk;
    // Built and never shown, so the size comes from construction alone.
    TicketWindow window(desk.host, Command::OpenInfo, nullptr, 1);
    const QSize available = QGuiApplication::primaryScreen()->availableGeometry().size();
    // 480 by 800, cut down to the screen's available area whenever that is smaller.
    EXPECT_EQ(window.size(), QSize(480, 800).boundedTo(available));
}

}  // namespace
}  // namespace DorvexMobile::test
