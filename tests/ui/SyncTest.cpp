/*
 * Drives synchronisation through the main window against a served help desk and checks what the
 * user sees. The fixture builds a MainWindow on the desk's host, records every status text the
 * progress strip shows and counts finished list loads. SyncAndWait presses the sync key and blocks
 * until the sync has stopped, a new load has finished and the strip is hidden. Tests then read the
 * window, the desk's own tickets, the local database and the message boxes the host recorded.
 * Server fault plans make the sync meet bad checksums or slow replies, and a SyncLock taken in the
 * test's own process holds the database as another sync would.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>

#include "UiTestSupport.h"
#include "server/HelpDeskServer.h"
#include "shell/CommandStrip.h"
#include "shell/MainWindow.h"
#include "shell/ProgressStrip.h"
#include "shell/SyncErrorList.h"
#include "shell/TicketListLoader.h"
#include "shell/TicketView.h"
#include "shell/TreeViewMgr.h"
#include "store/DatabaseLifecycle.h"
#include "store/SQLiteTickets.h"
#include "store/SyncLock.h"
#include "app/Synchronization.h"
#include "app/TicketContents.h"
#include "app/TicketDatabase.h"
#include "app/TicketLookup.h"

namespace DorvexMobile::test {
namespace {

using namespace std::chrono_literals;

class SyncFromTheWindow : public ::testing::Test {
protected:
    void SetUp() override {
        MainWindowSetup setup;
        setup.host = &desk.host;
        window = std::make_unique<MainWindow>(std::move(setup));
        window->show();
        // Every status is kept in arrival order, so a failed wait can print the whole sequence and
        // Saw can look for one stage.
        QObject::connect(window->Progress(), &ProgressStrip::StatusShown,
                         [this](const QString& text) { statuses << text; });
        // loads only grows; SyncAndWait compares it with its value before the click, so a load
        // finished by an earlier sync does not count.
        QObject::connect(window->Loader(), &TicketListLoader::Finished, [this] { ++loads; });
    }
    void TearDown() override {
        // Members are destroyed in reverse order, so window goes before desk; this wait, up to 30
        // s, keeps a running sync from outliving them.
        if (window) WaitFor([&] { return !window->Sync()->IsRunning(); }, 30s);
    }
    void SyncAndWait() {
        const int before = loads;
        window->SyncKey()->click();
        // A stopped sync alone is not enough for the checks that follow, which read the reloaded
        // list and the hidden strip; on a timeout the collected statuses are printed.
        ASSERT_TRUE(WaitFor([&] { return !window->Sync()->IsRunning() && loads > before && !window->Progress()->isVisible(); }, 60s))
            << statuses.join(" | ").toStdString();
    }
    // An exact match against one whole status text, not a substring search.
    bool Saw(const char* text) const { return statuses.contains(QString::fromLatin1(text)); }

    ServedDesk desk;
    std::unique_ptr<MainWindow> window;
    QStringList statuses;
    int loads = 0;
};

TEST_F(SyncFromTheWindow, SyncKeyRunsTheFourStagesAndRefreshesTheList) {
    ASSERT_EQ(window->List()->Count(), 0);
    // Latches true once any status arrives while both the list and the command strip are disabled,
    // which shows they were locked during the sync.
    bool disabledDuringSync = false;
    QObject::connect(window->Progress(), &ProgressStrip::StatusShown, [&] {
        disabledDuringSync = disabledDuringSync || (!window->List()->isEnabled() && !window->Strip()->isEnabled());
    });
    SyncAndWait();
    EXPECT_EQ(window->Sync()->LastEnd(), SyncEnd::Completed);
    EXPECT_TRUE(Saw("Logging in...")) << statuses.join(" | ").toStdString();
    EXPECT_TRUE(Saw("Compiling data..."));
    EXPECT_TRUE(Saw("Sending data..."));
    EXPECT_TRUE(Saw("Requesting tickets..."));
    EXPECT_TRUE(Saw("Logging out..."));
    EXPECT_TRUE(disabledDuringSync);
    EXPECT_FALSE(window->Progress()->isVisible());
    EXPECT_TRUE(window->List()->isEnabled());
    EXPECT_TRUE(window->Strip()->isEnabled());
    std::size_t deskTickets = 0;
    // The desk's own ticket count bounds the list from above, and more than 10 rows shows the
    // download filled it.
    desk.Server().WithDesk([&](dvx::server::Desk& d) { deskTickets = d.tickets.size(); });
    EXPECT_GT(window->List()->Count(), 10);
    EXPECT_LE(static_cast<std::size_t>(window->List()->Count()), deskTickets);
    // The login rebuilt the tree.
    EXPECT_FALSE(window->Tree()->Departments().empty());
    // A clean sync raises no unsuccessful-operations box.
    EXPECT_FALSE(BoxShown(desk.host, u"One or more synchronization operations were unsuccessful."));
}

// A cron job's "dorvex sync" holds the database: the window refuses to start a second upload of
// the same queue and says who has it.
TEST_F(SyncFromTheWindow, ASyncRunningElsewhereIsNamedAndNothingStarts) {
    dvx::String database;
    ASSERT_TRUE(ReadConfiguredPath(database));
    // The lock is taken in this process, so the box must name this process's id as read with
    // getpid.
    SyncLock elsewhere;
    ASSERT_EQ(elsewhere.TryAcquire(database), SyncLock::Outcome::Acquired);
    window->SyncKey()->click();
    dvx::String expected;
    expected.Format(u"A synchronisation is already running (process %d).", static_cast<int>(::getpid()));
    ASSERT_TRUE(WaitFor([&] { return BoxShown(desk.host, expected.c_str()); }, 10s));
    EXPECT_FALSE(window->Sync()->IsRunning());
    EXPECT_TRUE(window->List()->isEnabled());
    EXPECT_TRUE(window->Strip()->isEnabled());

    // Once the lock is released, the same key starts a sync and completes it.
    elsewhere.Release();
    SyncAndWait();
    EXPECT_EQ(window->Sync()->LastEnd(), SyncEnd::Completed);
}

TEST_F(SyncFromTheWindow, RejectedChangesOfferTheErrorList) {
    {
        SQLiteTickets connection;
        ASSERT_TRUE(connection.Open(DefaultDatabasePath()));
        // A property change for ticket 987654 goes up with the next sync, and the question box
        // below shows the sync reported it unsuccessful.
        ASSERT_TRUE(connection.Exec(u"INSERT INTO propchanges VALUES (987654, 2, 2)"));
    }
    // The queued Yes answers that question, which opens the SyncErrorList.
    desk.host.QueueAnswer(dvx::MessageAnswer::Yes);
    SyncAndWait();
    ASSERT_TRUE(BoxShown(desk.host,
                         u"One or more synchronization operations were unsuccessful. Would you like to view a list "
                         u"of the errors now?"));
    SyncErrorList* list = window->findChild<SyncErrorList*>();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    // The list shows at least some error text.
    EXPECT_FALSE(list->View()->toPlainText().isEmpty());
}

// What the window's sync found damaged is listed as damaged afterwards, by the window and by dorvex.
TEST_F(SyncFromTheWindow, AFileThatFailedItsChecksumStaysMarkedAsDamaged) {
    // The first sync fills the local database, so a ticket with attachment posts can be picked
    // from it.
    SyncAndWait();
    const std::string ticketid = QueryText("SELECT ticketid FROM ticketposts WHERE hasattachments=1 LIMIT 1");
    ASSERT_NE(ticketid, "<none>");
    {
        SQLiteTickets connection;
        ASSERT_TRUE(connection.Open(DefaultDatabasePath()));
        // With wantatt=1 on that ticket and the bad-attachment-md5 fault, the second sync's
        // attachment files fail their checksum.
        ASSERT_TRUE(connection.Exec(dvx::String::FromUtf8("UPDATE tickets SET wantatt=1 WHERE ticketid=" + ticketid)));
    }
    desk.Server().SetFaults(dvx::server::FaultPlan::Parse("bad-attachment-md5"));
    SyncAndWait();
    // Faults are cleared at once so nothing after this sync meets them.
    desk.Server().ClearFaults();
    TicketDatabase database;
    ASSERT_TRUE(database.OpenConfigured(desk.host));
    TicketRecord ticket;
    ASSERT_TRUE(LoadTicket(database, std::stoi(ticketid), ticket));
    const std::vector<DownloadedAttachment> files = DownloadedAttachments(ticket);
    ASSERT_FALSE(files.empty());
    // Every downloaded file of the ticket, read back through TicketDatabase, must carry the
    // damaged mark.
    for (const DownloadedAttachment& file : files) EXPECT_TRUE(file.damaged) << file.path;
}

TEST_F(SyncFromTheWindow, CancelEndsTheSyncAndRestoresTheWindow) {
    // The fault plan slows the server so the sync is still running when Cancel is pressed.
    desk.Server().SetFaults(dvx::server::FaultPlan::Parse("slow=2000@fetch"));
    window->SyncKey()->click();
    ASSERT_TRUE(WaitFor([&] { return Saw("Requesting tickets..."); }, 30s));
    window->Progress()->CancelKey()->click();
    // The status line changes at the press, before the sync has ended.
    EXPECT_EQ(window->Progress()->StatusLine()->text(), "Canceling...");
    // Clearing the faults lets the server answer without delay, so the canceled sync can wind down
    // within the wait below.
    desk.Server().ClearFaults();
    ASSERT_TRUE(WaitFor([&] { return !window->Sync()->IsRunning() && !window->Progress()->isVisible(); }, 30s));
    EXPECT_EQ(window->Sync()->LastEnd(), SyncEnd::Canceled);
    EXPECT_TRUE(window->List()->isEnabled());
}

TEST(SyncErrorListPage, RowsAlternateAndTextsAreEscaped) {
    // Two entries: the first row gets #FFFFFF, the second #F0F0F0, and each cell reads id: 'text'
    // in #D22027.
    const QString html = SyncErrorListHtml({{u"ABC-1", u"Status <b>Closed</b> & gone", 7}, {u"n/a", u"it's big", 10}});
    EXPECT_TRUE(html.contains("<td bgcolor=\"#FFFFFF\"><font color=\"#D22027\">ABC-1: 'Status &lt;b&gt;Closed&lt;/b&gt; "
                              "&amp; gone'</font></td>"));
    // The apostrophe may be left as it is or escaped as &#39;, and either page is accepted.
    EXPECT_TRUE(html.contains("<td bgcolor=\"#F0F0F0\"><font color=\"#D22027\">n/a: 'it&#39;s big'</font></td>") ||
                html.contains("<td bgcolor=\"#F0F0F0\"><font color=\"#D22027\">n/a: 'it's big'</font></td>"));
    // The <b> in the text never reaches the page as markup.
    EXPECT_FALSE(html.contains("<b>"));
}

}  // namespace
}  // namespace DorvexMobile::test
