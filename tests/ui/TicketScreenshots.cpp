// Renders the ticket window over a local desk into PNG files for a reviewer to look at: the Info
// page with notes, billing entries and several pages of posts on a small handheld, a large
// handheld and a desktop, and the Reply page's section stack. Nothing is compared.
#include <gtest/gtest.h>

#include <QDir>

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
#include "workspace/SectionPage.h"
#include "workspace/TicketWindow.h"

#ifndef DVX_SCREENSHOT_DIR
#error "DVX_SCREENSHOT_DIR names the folder for the pictures"
#endif

namespace DorvexMobile::test {
namespace {

void Save(QWidget& window, const QString& name) {
    QCoreApplication::processEvents();
    QDir().mkpath(DVX_SCREENSHOT_DIR);
    const QString path = QStringLiteral(DVX_SCREENSHOT_DIR "/%1.png").arg(name);
    EXPECT_TRUE(window.grab().toImage().save(path)) << path.toStdString();
}

class TicketScreenshots : public ::testing::Test {
protected:
    void SetUp() override {
        const std::int64_t now = dvx::Now();
        desk.AddTickets(LocalDesk::DefaultTickets(now));
        ASSERT_TRUE(dvx::Settings::WriteNumber(dvx::Settings::kPostsPerPage, 5));
        const std::string hourAgo = std::to_string(now - 3725), dayAgo = std::to_string(now - 93600);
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
            const auto& who = people[i % 4];
            sql += "INSERT INTO ticketposts VALUES (103," + std::to_string(i) + "," + std::to_string(now - i * 3600) +
                   ",'" + std::to_string(i) + " Jan 2007 " + std::to_string(i % 12) + ":05 PM','" + who[0] + "','" +
                   who[1] + "',0,0,0,0," + std::to_string(i % 5) + ",0,0,'Post " + std::to_string(i) +
                   ": Invoice 2291 was charged twice on the card ending 4410.\r\n\r\nPlease refund the second charge "
                   "or explain it; our accounts close on Friday.\r\nReference: INV-2291-REFUND-REQUEST-2007-01');";
        }
        desk.Exec(sql + "COMMIT;");
        SQLiteTickets connection;
        ASSERT_TRUE(connection.Open(DefaultDatabasePath()));
        CurrentTicket current;
        ASSERT_TRUE(LoadTicket(connection, 103, *current));
    }

    LocalDesk desk;
};

TEST_F(TicketScreenshots, InfoPageOnThreeScreens) {
    for (const QSize size : {QSize(240, 320), QSize(480, 800), QSize(1280, 800)}) {
        TicketWindow window(desk.host, 40060, nullptr, IsLargeScreen(size) ? 1 : 0);
        window.setWindowTitle(QStringLiteral("ABC-103"));
        window.resize(size);
        window.show();
        Save(window, QStringLiteral("ticket-info-%1x%2").arg(size.width()).arg(size.height()));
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
    stack.CloseSection(0);
    stack.FocusSection(2);
    Save(window, QStringLiteral("ticket-reply-all-closed"));
    stack.OpenSection(1);
    stack.OpenSection(3);
    Save(window, QStringLiteral("ticket-reply-two-open"));
    window.ShowPage(2);
    Save(window, QStringLiteral("ticket-release"));
}

}  // namespace
}  // namespace DorvexMobile::test
