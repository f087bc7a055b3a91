// The window by keyboard alone: every task of the ticket window with key events only, sent to
// whatever has the focus, as a keyboard would; and the keys each window and dialog answers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTest>

#include "DialogDriver.h"
#include "UiTestSupport.h"
#include "core/Settings.h"
#include "core/TimeFormat.h"
#include "settings/PendingChangeManager.h"
#include "settings/SettingsIds.h"
#include "settings/SettingsSheet.h"
#include "shell/Ids.h"
#include "shell/ListFont.h"
#include "shell/MainWindow.h"
#include "shell/OpenTicketWindow.h"
#include "shell/TicketView.h"
#include "widgets/DialogListCtrl.h"
#include "widgets/PageSelector.h"
#include "widgets/PostListView.h"
#include "widgets/SoftKeyBar.h"
#include "workspace/BillingEntryDialog.h"
#include "workspace/BillingPage.h"
#include "workspace/ForwardPage.h"
#include "workspace/InfoPage.h"
#include "workspace/ReplyTextSection.h"
#include "workspace/SectionPage.h"
#include "workspace/TicketWindow.h"

namespace DorvexMobile::test {
namespace {

namespace W = Workspace;

QWidget* Focus() { return QApplication::focusWidget(); }

// A key as the keyboard sends it: to the widget with the focus.
void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = Focus();
    ASSERT_TRUE(target) << "nothing has the focus";
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
}

void Type(const QString& text) {
    QWidget* target = Focus();
    ASSERT_TRUE(target) << "nothing has the focus";
    QTest::keyClicks(target, text);
}

// Shown and active, with the focus where the window puts it. (A window opened over another counts
// as active for Qt while its opener is; the keyboard follows only the application's own choice.)
bool Shows(QWidget* window) {
    window->show();
    window->activateWindow();
    return WaitFor([window] { return QApplication::activeWindow() == window; });
}

// The main window over a desk of five tickets, whose open command runs the ticket window with
// the steps of the test in place of its modal loop.
class KeyboardWalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        desk.AddTickets(LocalDesk::DefaultTickets(dvx::Now()));
        desk.LogIn();
        MainWindowSetup setup;
        setup.host = &desk.host;
        setup.listParams = TicketListParams();
        setup.openTicket = [this](const TicketRecord& ticket, int command) {
            OpenTicketWindow(window.get(), desk.host, ticket, command, [this](TicketWindow& opened) {
                ASSERT_TRUE(Shows(&opened));
                inWindow(opened);
                EXPECT_TRUE(WaitFor([&] { return !opened.isVisible(); })) << "the ticket window stayed open";
            });
        };
        window = std::make_unique<MainWindow>(std::move(setup));
        ASSERT_TRUE(Shows(window.get()));
        desk.Load(*window);
        window->List()->setFocus();
    }

    // A closed window gives the focus back to the one under it, as a window manager does.
    bool BackToTheList() { return Shows(window.get()) && Focus() == window->List(); }

    LocalDesk desk;
    std::unique_ptr<MainWindow> window;
    std::function<void(TicketWindow&)> inWindow;
};

TEST_F(KeyboardWalkTest, EveryTaskOfTheTicketWindowByKeysAlone) {
    TicketView* list = window->List();
    Press(Qt::Key_End);
    EXPECT_EQ(list->SelectedIndex(), list->Count() - 1);
    Press(Qt::Key_Home);
    ASSERT_EQ(list->SelectedIndex(), 0);
    const std::string ticket = std::to_string(list->Row(0)->ticketid);

    // Open it and reply.
    inWindow = [](TicketWindow& w) {
        EXPECT_EQ(w.ShownPage(), W::InfoTab);
        Press(Qt::Key_Tab);  // from the tab strip into the post list
        EXPECT_EQ(Focus(), w.Info()->List());
        Press(Qt::Key_F1);  // "Reply"
        ASSERT_EQ(w.ShownPage(), W::ReplyTab);
        QPlainTextEdit* reply = w.ReplyPage()->ReplyText()->Edit();
        ASSERT_EQ(Focus(), reply);
        Type(QStringLiteral("Mended, "));
        Press(Qt::Key_Tab, Qt::ControlModifier);
        Type(QStringLiteral("see the log."));
        Press(Qt::Key_Tab);
        EXPECT_NE(Focus(), reply) << "Tab stayed in the reply box";
        Press(Qt::Key_F1);  // "Update"
    };
    Press(Qt::Key_Return);
    ASSERT_TRUE(BackToTheList());
    EXPECT_EQ(QueryText("SELECT contents FROM replies WHERE ticketid=" + ticket), "Mended, \tsee the log.");

    // A billing entry: the Billing tab is left of Info, round the end.
    inWindow = [](TicketWindow& w) {
        Press(Qt::Key_PageUp, Qt::ControlModifier);
        ASSERT_EQ(w.ShownPage(), W::BillingTab);
        WhenShown<BillingEntryDialog>([](BillingEntryDialog& dialog) {
            ASSERT_TRUE(Shows(&dialog));
            EXPECT_EQ(Focus(), dialog.Worker());
            Press(Qt::Key_Tab);
            Type(QStringLiteral("45"));
            Press(Qt::Key_Tab);
            Type(QStringLiteral("30"));
            Press(Qt::Key_F1);  // "Done"
        });
        Press(Qt::Key_F1);  // "Add New"
        EXPECT_EQ(w.Billing()->List()->topLevelItemCount(), 1);
        ASSERT_TRUE(Shows(&w));  // back from the dialog
        Press(Qt::Key_Escape);
    };
    Press(Qt::Key_Return);
    ASSERT_TRUE(BackToTheList());
    EXPECT_EQ(QueryText("SELECT timespent || '/' || timebillable FROM billable WHERE ticketid=" + ticket), "45/30");

    // A forward: three tabs on from Info. (Ctrl+Tab would type a tab into the reply box, which takes
    // the focus on the way.)
    inWindow = [](TicketWindow& w) {
        for (int i = 0; i < 3; ++i) Press(Qt::Key_PageDown, Qt::ControlModifier);
        ASSERT_EQ(w.ShownPage(), W::ForwardTab);
        EXPECT_EQ(Focus(), w.Forward()->Address());
        Type(QStringLiteral("desk@example.com"));
        Press(Qt::Key_Tab);
        EXPECT_EQ(Focus(), w.Forward()->Text());
        Type(QStringLiteral("Over to you."));
        Press(Qt::Key_F1);  // "Send"
    };
    Press(Qt::Key_Return);
    ASSERT_TRUE(BackToTheList());
    EXPECT_EQ(QueryText("SELECT fwdto || '|' || contents FROM forward WHERE ticketid=" + ticket),
              "desk@example.com|Over to you.");

    // Delete a pending change in the manager, which opens on its first row.
    desk.host.QueueAnswer(dvx::MessageAnswer::Yes);
    WhenShown<PendingChangeManager>([](PendingChangeManager& manager) {
        ASSERT_TRUE(Shows(&manager));
        EXPECT_EQ(Focus(), manager.List());
        EXPECT_EQ(manager.List()->selectedItems().size(), 1);
        Press(Qt::Key_Delete);
        EXPECT_TRUE(WaitForQueueWrites());
        EXPECT_EQ(manager.Deleted(), 1);
        Press(Qt::Key_Escape);
    });
    Press(Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(BackToTheList());
    EXPECT_TRUE(BoxShown(desk.host, u"Are you sure you wish to delete the selected items?"));
    EXPECT_EQ(desk.Count("SELECT (SELECT count(*) FROM replies) + (SELECT count(*) FROM billable) + "
                         "(SELECT count(*) FROM forward)"),
              2);

    // A setting: the sheet opens in its first field; the Tickets page is two tabs back.
    WhenShown<SettingsSheet>([](SettingsSheet& sheet) {
        ASSERT_TRUE(Shows(&sheet));
        EXPECT_EQ(Focus()->objectName(), IdName(SettingsIds::Control::ServerUrl));
        Press(Qt::Key_PageUp, Qt::ControlModifier);
        Press(Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_EQ(sheet.CurrentPage(), SettingsSheet::kTickets);
        Type(QStringLiteral("7"));  // the field's text is selected when Tab brings the focus
        Press(Qt::Key_Return);      // "Done"
    });
    Press(Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(dvx::Settings::ReadPostsPerPage(), 7u);
}

// ---- the keys of each window and dialog ----

class TicketWindowKeys : public ::testing::Test {
protected:
    void SetUp() override {
        desk.AddTickets(LocalDesk::DefaultTickets(dvx::Now()));
        desk.LogIn();
        desk.MakeCurrent(103);
    }
    std::unique_ptr<TicketWindow> Open(int command) {
        auto w = std::make_unique<TicketWindow>(desk.host, command, nullptr, 1);
        w->resize(480, 800);
        EXPECT_TRUE(Shows(w.get()));
        return w;
    }
    // The object names of the controls Tab visits from the tab strip until it comes back.
    static QStringList TabWalk(TicketWindow& w) {
        w.Tabs()->setFocus();
        QStringList names;
        for (int i = 0; i < 30; ++i) {
            Press(Qt::Key_Tab);
            if (Focus() == w.Tabs()) return names;
            names << Focus()->objectName();
        }
        return names << QStringLiteral("(no way back to the tabs)");
    }

    LocalDesk desk;
};

TEST_F(TicketWindowKeys, TabReadsEachPageInOrderThenItsSoftKeys) {
    const struct {
        int command;
        QStringList walk;
    } cases[] = {
        {Command::OpenInfo, {"tpl", "softkey40049"}},
        {Command::OpenForward, {"id1047", "id1049", "softkey1", "softkeyMenu"}},
        {Command::OpenBilling, {"id1065", "softkey1064", "softkey2"}},
        // The open "Send Reply" section: the stack, the reply box, then the keys.
        {Command::OpenReply, {"DialogListCtrl", "id1049", "softkey1", "softkey2"}},
    };
    for (const auto& c : cases) {
        auto w = Open(c.command);
        EXPECT_EQ(TabWalk(*w), c.walk) << c.command;
    }
}

TEST_F(TicketWindowKeys, EnterAtTheStripEntersTheForwardAndBillingPagesAndClosesTheOthers) {
    const struct {
        int command;
        bool closes;
        const char* focus;
    } cases[] = {
        {Command::OpenForward, false, "id1047"},
        {Command::OpenBilling, false, "id1065"},
        {Command::OpenInfo, true, ""},
        {Command::OpenRelease, true, ""},
    };
    for (const auto& c : cases) {
        auto w = Open(c.command);
        w->Tabs()->setFocus();
        Press(Qt::Key_Return);
        EXPECT_EQ(w->isVisible(), !c.closes) << c.command;
        if (!c.closes) {
            EXPECT_EQ(Focus()->objectName(), QString::fromLatin1(c.focus)) << c.command;
        }
    }
}

TEST_F(TicketWindowKeys, CtrlTabAndCtrlPageKeysSwitchTabsRoundTheEndsFromAnywhere) {
    auto w = Open(Command::OpenInfo);
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        int page;
    } steps[] = {
        {Qt::Key_Tab, Qt::ControlModifier, W::ReplyTab},
        {Qt::Key_PageDown, Qt::ControlModifier, W::ReleaseTab},
        {Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, W::ReplyTab},
        {Qt::Key_PageUp, Qt::ControlModifier, W::InfoTab},
        {Qt::Key_PageUp, Qt::ControlModifier, W::BillingTab},
        {Qt::Key_PageDown, Qt::ControlModifier, W::InfoTab},
    };
    for (const auto& step : steps) {
        Press(step.key, step.modifiers);
        EXPECT_EQ(w->ShownPage(), step.page);
        EXPECT_TRUE(w->Page(step.page)->isAncestorOf(Focus()) || Focus() == w->Tabs())
            << "the focus was left on a hidden page";
    }
    // In the reply box Ctrl+Tab is a tab character; Ctrl+PageDown still switches.
    w->ShowPage(W::ReplyTab);
    QPlainTextEdit* reply = w->ReplyPage()->ReplyText()->Edit();
    reply->setFocus();
    Press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(reply->toPlainText(), QStringLiteral("\t"));
    EXPECT_EQ(w->ShownPage(), W::ReplyTab);
    Press(Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(w->ShownPage(), W::ReleaseTab);
}

TEST_F(TicketWindowKeys, TheMenuKeyOpensTheCopyMenuOfTheEntryAtTheTop) {
    desk.Exec("INSERT INTO notes VALUES (103,1,1167696300,'Dana','Called the bank.','ticketnote');"
              "INSERT INTO billing VALUES (103,1,1167696300,'Dana',75,60,'Phone call');");
    auto w = Open(Command::OpenInfo);
    TicketPostListView* list = w->Info()->List();
    list->setFocus();
    ASSERT_EQ(list->CurrentEntry(), 0);
    QString offered;
    WhenShown<QMenu>([&](QMenu& menu) {
        offered = menu.objectName();
        menu.close();
    });
    // What the platform makes of the Menu key.
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(1, 1), list->mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(list, &key);
    EXPECT_EQ(offered, QStringLiteral("menu%1").arg(CopyMenu::Note));
}

TEST_F(TicketWindowKeys, TabReachesThePageStripWhoseKeysTurnThePages) {
    ASSERT_TRUE(dvx::Settings::WriteNumber(dvx::Settings::kPostsPerPage, 5));
    std::string sql = "BEGIN;";
    for (int i = 1; i <= 12; ++i)
        sql += "INSERT INTO ticketposts VALUES (103," + std::to_string(103000 + i) +
               ",1167696300,'2 Jan 2007','Carla Chen','carla@example.com',0,0,0,0,1,0,0,'Post');";
    desk.Exec(sql + "COMMIT;");
    auto w = Open(Command::OpenInfo);
    ASSERT_TRUE(w->Info()->SelectorVisible());
    w->Info()->List()->setFocus();
    Press(Qt::Key_Tab);
    ASSERT_EQ(Focus(), w->Info()->Selector());
    const struct {
        int key;
        int page;
    } steps[] = {{Qt::Key_Right, 2}, {Qt::Key_End, 3}, {Qt::Key_Right, 3}, {Qt::Key_Home, 1}, {Qt::Key_Left, 1}};
    for (const auto& step : steps) {
        Press(step.key);
        EXPECT_EQ(w->Info()->CurrentPage(), step.page) << step.key;  // the page loaded
        EXPECT_EQ(w->Info()->Selector()->CurrentPage(), step.page) << step.key;
    }
}

TEST_F(TicketWindowKeys, TheBillingEntryDialogAnswersItsKeys) {
    const struct {
        int key;
        bool saved;
    } cases[] = {{Qt::Key_F1, true}, {Qt::Key_Return, true}, {Qt::Key_F2, false}, {Qt::Key_Escape, false}};
    for (const auto& c : cases) {
        tagBILLABLE entry;
        BillingEntryDialog dialog(desk.host, entry);
        ASSERT_TRUE(Shows(&dialog));
        dialog.Worked()->setFocus(Qt::TabFocusReason);
        Type(QStringLiteral("20"));
        Press(c.key);
        EXPECT_FALSE(dialog.isVisible()) << c.key;
        EXPECT_EQ(dialog.result(), c.saved ? QDialog::Accepted : QDialog::Rejected) << c.key;
    }
    // Tab reaches Done and Cancel after the notes; Return on a key presses that key.
    tagBILLABLE entry;
    BillingEntryDialog dialog(desk.host, entry);
    ASSERT_TRUE(Shows(&dialog));
    dialog.Notes()->setFocus();
    Press(Qt::Key_Tab);
    EXPECT_EQ(Focus(), dialog.Bar()->LeftKey());
    Press(Qt::Key_Tab);
    EXPECT_EQ(Focus(), dialog.Bar()->RightKey());
    Press(Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST(SettingsSheetKeys, TabReadsThePageThenTheTabsThenDone) {
    LocalDesk desk;
    SettingsSheet sheet(nullptr, desk.host, nullptr);
    sheet.resize(480, 800);
    ASSERT_TRUE(Shows(&sheet));
    EXPECT_EQ(Focus()->objectName(), IdName(SettingsIds::Control::ServerUrl));
    auto field = [&](int id) { return sheet.findChild<QLineEdit*>(IdName(id)); };
    std::vector<QWidget*> walk;
    for (int i = 0; i < 5; ++i) {
        Press(Qt::Key_Tab);
        walk.push_back(Focus());
    }
    const std::vector<QWidget*> expected{field(SettingsIds::Control::UserName), field(SettingsIds::Control::Password),
                                         sheet.Tabs(), sheet.Keys()->LeftKey(), field(SettingsIds::Control::ServerUrl)};
    EXPECT_EQ(walk, expected);
}

}  // namespace
}  // namespace DorvexMobile::test
