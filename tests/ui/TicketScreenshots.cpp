// Renders the ticket window over a local desk into PNG files for a reviewer to look at: the Info
// page with notes, billing entries and several pages of posts on a small handheld, a large
// handheld and a desktop, and the Reply page's section stack. Nothing is compared.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <filesystem>
#include <fstream>

#include "UiTestSupport.h"
#include "core/Settings.h"
#include "core/TimeFormat.h"
#include "store/DatabaseLifecycle.h"
#include "store/SQLiteTickets.h"
#include "store/TicketQueries.h"
#include "widgets/DialogListCtrl.h"
#include "widgets/PostListView.h"
#include "workspace/CurrentTicket.h"
#include "workspace/InfoPage.h"
#include "workspace/InfoStyle.h"
#include "workspace/AttachFileSection.h"
#include "workspace/BillingEntryDialog.h"
#include "workspace/BillingPage.h"
#include "workspace/ForwardPage.h"
#include "workspace/NoteSection.h"
#include "workspace/ReplyTextSection.h"
#include "workspace/SectionPage.h"
#include "workspace/TicketWindow.h"

#ifndef DVX_SCREENSHOT_DIR
#error "DVX_SCREENSHOT_DIR names the folder for the pictures"
#endif

namespace DorvexMobile::test {
namespace {

// processEvents lets pending layout and paint run before grab(). The folder macro is joined with
// the file name as adjacent string literals. A failed save is reported with its path but does not
// stop the test.
void Save(QWidget& window, const QString& name) {
    QCoreApplication::processEvents();
    QDir().mkpath(DVX_SCREENSHOT_DIR);
    const QString path = QStringLiteral(DVX_SCREENSHOT_DIR "/%1.png").arg(name);
    EXPECT_TRUE(window.grab().toImage().save(path)) << path.toStdString();
}

// SetUp fills a fresh local desk with the default tickets plus notes, billing entries and twelve
// posts for ticket 103, and then loads that ticket.
class TicketScreenshots : public ::testing::Test {
protected:
    void SetUp() override {
        const std::int64_t now = dvx::Now();
        desk.AddTickets(LocalDesk::DefaultTickets(now));
        // At five posts per page, the twelve posts below fill three pages of 5, 5 and 2.
        ASSERT_TRUE(dvx::Settings::WriteNumber(dvx::Settings::kPostsPerPage, 5));
        // 3725 seconds is 1 h 2 min 5 s, and 93600 seconds is 26 h.
        const std::string hourAgo = std::to_string(now - 3725), dayAgo = std::to_string(now - 93600);
        // All rows go in one transaction, which the COMMIT appended at Exec closes.
        std::string sql =
            "BEGIN;"
            "INSERT INTO notes VALUES (103,1," + dayAgo + ",'Dana Dale','Called the bank: the second charge is a "
            "pre-authorisation and drops off within five working days.','ticketnote');"
            "INSERT INTO notes VALUES (103,2," + hourAgo + ",'Carla Chen','Customer asks for a written "
            "confirmation.','usernote');"
            "INSERT INTO billing VALUES (103,1," + dayAgo + ",'Dana Dale',75,60,'Phone call with the bank');"
            "INSERT INTO billing VALUES (103,2," + hourAgo + ",'Eli Ford',20,0,'');";
        const char* people[][2] = {{"Carla Chen", "carla.chen@example.com"},
                                   {"Dana Dale", "dana@desk.example.com"},
                                   {"Accounts Payable", "ap@supplier.example.org"},
                                   {"Eli Ford", "eli@desk.example.com"}};
        for (int i = 1; i <= 12; ++i) {
            // i % 4 starts at index 1, so posts 1 to 4 come from Dana Dale, Accounts Payable, Eli
            // Ford and Carla Chen. Post i is i hours old.
            const auto& who = people[i % 4];
            sql += "INSERT INTO ticketposts VALUES (103," + std::to_string(i) + "," + std::to_string(now - i * 3600) +
                   ",'" + std::to_string(i) + " Jan 2007 " + std::to_string(i % 12) + ":05 PM','" + who[0] + "','" +
                   who[1] + "',0,0,0,0," + std::to_string(i % 5) + ",0,0,'Post " + std::to_string(i) +
                   ": Invoice 2291 was charged twice on the card ending 4410.\r\n\r\nPlease refund the second charge "
                   "or explain it; our accounts close on Friday.\r\nReference: INV-2291-REFUND-REQUEST-2007-01');";
        }
        desk.Exec(sql + "COMMIT;");
        // If either the open or the load returns false, the assertion fails SetUp.
        SQLiteTickets connection;
        ASSERT_TRUE(connection.Open(DefaultDatabasePath()));
        CurrentTicket current;
        ASSERT_TRUE(LoadTicket(connection, 103, *current));
    }

    // Each test gets a new desk. Its host is passed to every window, and tests expect its Boxes()
    // to stay empty.
    LocalDesk desk;
};

TEST_F(TicketScreenshots, InfoPageOnThreeScreens) {
    // IsLargeScreen picks the window's last constructor argument for each size: 1 for a large
    // screen, 0 otherwise.
    for (const QSize size : {QSize(240, 320), QSize(480, 800), QSize(1280, 800)}) {
        TicketWindow window(desk.host, 40060, nullptr, IsLargeScreen(size) ? 1 : 0);
        window.setWindowTitle(QStringLiteral("ABC-103"));
        window.resize(size);
        window.show();
        Save(window, QStringLiteral("ticket-info-%1x%2").arg(size.width()).arg(size.height()));
        // The second picture is named page3. The twelve posts at five per page reach a third page,
        // which holds two.
        window.Info()->OnNotify(0x8005, 3);
        Save(window, QStringLiteral("ticket-info-%1x%2-page3").arg(size.width()).arg(size.height()));
    }
    EXPECT_TRUE(desk.host.Boxes().empty());
}

TEST_F(TicketScreenshots, ReplyPageSectionStack) {
    TicketWindow window(desk.host, 40061, nullptr, 1);
    window.resize(480, 800);
    window.show();
    Save(window, QStringLiteral("ticket-reply-first-open"));
    DialogListCtrl& stack = *window.ReplyPage()->Stack();
    // Section 0 is closed and focus moves to section 2, then sections 1 and 3 are opened, with a
    // picture taken between steps.
    stack.CloseSection(0);
    stack.FocusSection(2);
    Save(window, QStringLiteral("ticket-reply-all-closed"));
    stack.OpenSection(1);
    stack.OpenSection(3);
    Save(window, QStringLiteral("ticket-reply-two-open"));
    window.ShowPage(2);
    Save(window, QStringLiteral("ticket-release"));
}

// Every page with content: a queued reply, note, forward and two billing entries, the property
// boxes from the login data, an attached file and a stroke in the handwriting pane.
TEST_F(TicketScreenshots, PagesWithContent) {
    // The block ends the CurrentTicket before the window is built.
    desk.LogIn();
    {
        CurrentTicket current;
        current->ownerstaffid = 5;  // a staff member of the login data
    }
    const std::string file = (std::filesystem::path(DVX_SCREENSHOT_DIR) / "ticket-attachment.txt").string();
    QDir().mkpath(DVX_SCREENSHOT_DIR);
    // A 1536-byte file gives the queued reply a real attachment. The temporary stream closes at
    // the end of this statement, before the insert names the file.
    std::ofstream(file, std::ios::binary) << std::string(1536, 'x');
    desk.Exec("INSERT INTO replies VALUES (103,'Dear Carla,\n\nthe second charge of invoice 2291 was a "
              "pre-authorisation; it drops off within five working days.\n\nKind regards,\nDana','" + file + "','');"
              "INSERT INTO newnotes VALUES (103,'Bank confirmed by phone.',1);"
              "INSERT INTO forward VALUES (103,'accounts@example.com','Please confirm the refund for INV-2291.',1);"
              "INSERT INTO billable VALUES (103,1,5,75,60,'Phone call with the bank');"
              "INSERT INTO billable VALUES (103,2,5,120,120,'Refund paperwork');");
    TicketWindow window(desk.host, 40061, nullptr, 1);
    window.resize(480, 800);
    window.show();
    DialogListCtrl& stack = *window.ReplyPage()->Stack();
    // Sections 1 onward are opened, and pending events run before the pane is looked up by object
    // name.
    for (int i = 1; i < stack.Count(); ++i) stack.OpenSection(i);
    QCoreApplication::processEvents();
    QWidget* pane = stack.Form(4)->findChild<QWidget*>(QStringLiteral("id1035"));
    ASSERT_NE(pane, nullptr);
    // Each event carries the local point and its global position, and sendEvent delivers it
    // synchronously.
    auto send = [pane](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(at), pane->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(pane, &event);
    };
    send(QEvent::MouseButtonPress, {20, 40}, Qt::LeftButton, Qt::LeftButton);
    // The stroke zigzags because y = 40 + (x % 40) - 20: x = 20, 30, 40, 50 give y = 40, 50, 20,
    // 30, with the left button held.
    for (int x = 20; x <= 200; x += 10) send(QEvent::MouseMove, {x, 40 + (x % 40) - 20}, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {200, 40}, Qt::LeftButton, Qt::NoButton);
    // Scrolling to 0 and then to TotalHeight() captures both ends of the section stack.
    stack.ScrollToPosition(0);
    Save(window, QStringLiteral("ticket-reply-filled-top"));
    stack.ScrollToPosition(stack.TotalHeight());
    Save(window, QStringLiteral("ticket-reply-filled-bottom"));
    window.ShowPage(2);
    Save(window, QStringLiteral("ticket-release-filled"));
    window.ShowPage(3);
    Save(window, QStringLiteral("ticket-forward-filled"));
    window.ShowPage(4);
    Save(window, QStringLiteral("ticket-billing-filled"));
    // The two billable rows inserted above must appear in the list.
    EXPECT_EQ(window.Billing()->List()->topLevelItemCount(), 2);
    // In place of running the dialog, the runner fills the worked, billable and notes fields,
    // shows and captures the dialog, and returns Rejected as its result.
    window.Billing()->SetDialogRunner([](BillingEntryDialog& dialog) {
        dialog.Worked()->setText(QStringLiteral("45"));
        dialog.Billable()->setText(QStringLiteral("30"));
        dialog.Notes()->setPlainText(QStringLiteral("Wrote to the customer"));
        dialog.show();
        Save(dialog, QStringLiteral("ticket-billing-entry-dialog"));
        return int(QDialog::Rejected);
    });
    window.Billing()->AddNew();
    EXPECT_TRUE(desk.host.Boxes().empty());
}

}  // namespace
}  // namespace DorvexMobile::test
