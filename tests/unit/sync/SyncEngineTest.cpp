/*
 * Runs whole synchronisations against the in-process help desk server and then checks the local
 * tables, the server's desk, the per-command request counts and the boxes shown. Sync() runs one
 * pass of login, push, fetch and logout and returns how it ended; a nonzero argument makes it end
 * Canceled at that stage. Changes queued in the pending tables are uploaded, and report lists
 * which were accepted and which rejected. Fault and cancel cases first run a clean sync and queue
 * a note. They then check that the failing or cancelled run leaves the queue and the downloaded
 * rows as expected, and that the next clean run recovers.
 */
#include "SyncFixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/Settings.h"
#include "exchange/LoginStorage.h"
#include "server/Desk.h"

namespace DorvexMobile::test {
namespace {

// Tables holding local changes waiting for upload; a total of zero rows over all of them means the
// queue is empty.
const char* const kPendingTables[] = {"replies", "newnotes", "billable", "propchanges", "forward", "deletes"};

class SyncEngineTest : public SyncFixture {
protected:
    int Pending() {
        int rows = 0;
        for (const char* table : kPendingTables) rows += Count(std::string("SELECT COUNT(*) FROM ") + table);
        return rows;
    }
    // Ordered by ticketid so two snapshots compare element by element.
    std::vector<std::string> Subjects() { return Column("SELECT subject FROM tickets ORDER BY ticketid"); }
};

TEST_F(SyncEngineTest, FirstSyncDownloadsTheDeskAndASecondChangesNothing) {
    ASSERT_EQ(Sync(), SyncEnd::Completed);
    EXPECT_GT(Count("SELECT COUNT(*) FROM tickets"), 0);
    EXPECT_GT(Count("SELECT COUNT(*) FROM ticketposts"), 0);
    // Concatenating the columns gives one string per ticket, so one vector comparison covers id,
    // subject, activity and status.
    const auto before = Column("SELECT ticketid || subject || lastactivity || ticketstatusid FROM tickets ORDER BY ticketid");
    const int posts = Count("SELECT COUNT(*) FROM ticketposts");

    ASSERT_EQ(Sync(), SyncEnd::Completed);
    EXPECT_EQ(Column("SELECT ticketid || subject || lastactivity || ticketstatusid FROM tickets ORDER BY ticketid"), before);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ticketposts"), posts);
    // Two syncs made two pushes, so the second push went out even though nothing was queued.
    EXPECT_EQ(server->RequestCount("push"), 2);  // an empty queue is still sent
    EXPECT_EQ(server->RequestCount("logout"), 2);
    EXPECT_TRUE(report.accepted.empty());
    EXPECT_TRUE(report.errorList.empty());
    EXPECT_TRUE(host.Boxes().empty());
}

// An unchanged desk is taken on its answer's digest alone while the tables hold what that answer
// gave; a row written behind the client's back makes the passed-over answer useless under the
// write lock, so it is fetched again and imported whole.
TEST_F(SyncEngineTest, AnUnchangedDeskIsPassedOverOnlyWhileTheTablesHoldIt) {
    const std::string rows = "SELECT ticketid || subject || lastactivity FROM tickets ORDER BY ticketid";
    ASSERT_EQ(Sync(), SyncEnd::Completed);
    const auto before = Column(rows);
    // With an unchanged desk each sync makes one fetch request, so the count reaches 2.
    ASSERT_EQ(Sync(), SyncEnd::Completed);
    EXPECT_EQ(server->RequestCount("fetch"), 2);
    EXPECT_EQ(Column(rows), before);

    // A row the server never sent makes the tables differ from what the last answer gave.
    Exec("INSERT INTO tickets (ticketid, subject, lastactivity) VALUES (999999, 'stray', 0)");
    ASSERT_EQ(Sync(), SyncEnd::Completed);
    // The third sync made two fetches: the passed-over answer was requested again and imported.
    EXPECT_EQ(server->RequestCount("fetch"), 4);
    // The full import drops the stray row and leaves exactly the earlier rows.
    EXPECT_EQ(Column(rows), before);
    EXPECT_TRUE(host.Boxes().empty());
}

// Over HTTPS the four requests of a sync make one full handshake; the others resume its session.
TEST_F(SyncEngineTest, ASyncOverHttpsMakesOneFullHandshake) {
    dvx::test::TempDir keys;
    const std::string cert = (keys / "cert.pem").string(), key = (keys / "key.pem").string();
    const std::string openssl = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1"
                                " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" + key +
                                "' -out '" + cert + "' >/dev/null 2>&1";
    // A nonzero exit means the certificate was not made, and the rest of the test could not run.
    ASSERT_EQ(std::system(openssl.c_str()), 0);
    // The plain server is replaced with one serving TLS from the new key and certificate, seeded
    // with the same demo desk.
    server->Stop();
    dvx::server::ServerOptions options;
    options.tlsCert = cert;
    options.tlsKey = key;
    server = std::make_unique<dvx::server::HelpDeskServer>(options);
    server->SeedDemo();
    server->Start();
    ASSERT_TRUE(dvx::Settings::WriteString(dvx::Settings::kServerUrl, dvx::String::FromUtf8(server->Url())));
    // The variable is unset right after the sync and before the assertions, so an early ASSERT
    // return cannot leave it set.
    ASSERT_EQ(setenv("DORVEX_CA_BUNDLE", cert.c_str(), 1), 0);
    Exec("INSERT INTO newnotes VALUES (" + std::to_string(DeskTicketId(0)) + ", 'over TLS', 1)");

    const SyncEnd end = Sync();
    unsetenv("DORVEX_CA_BUNDLE");
    ASSERT_EQ(end, SyncEnd::Completed);
    EXPECT_EQ(report.accepted.size(), 1u);
    // Four requests in all: one full handshake and three resumed ones.
    EXPECT_EQ(fullHandshakes, 1u);
    EXPECT_EQ(resumedHandshakes, 3u);
}

TEST_F(SyncEngineTest, EveryKindOfChangeIsAcceptedAndLeavesTheQueue) {
    ASSERT_EQ(Sync(), SyncEnd::Completed);
    const int a = DeskTicketId(0), b = DeskTicketId(1);
    int newStatus = -1;
    std::size_t postsBefore = 0, notesBefore = 0, billingBefore = 0;
    // Picks a status other than the ticket's current one, so the property change is visible; the
    // last differing status in the list wins.
    server->WithDesk([&](dvx::server::Desk& d) {
        const auto& t = d.tickets.at(a);
        for (const auto& s : d.statuses) {
            if (s.id != t.statusid) newStatus = s.id;
        }
        postsBefore = t.posts.size();
        notesBefore = t.notes.size();
        billingBefore = t.billing.size();
    });
    const std::string id = std::to_string(a);
    Exec("REPLACE INTO replies VALUES(" + id + ",'Fixed it, don''t worry','','')");
    Exec("REPLACE INTO newnotes VALUES(" + id + ",'called the customer',0)");
    Exec("REPLACE INTO billable VALUES(" + id + ",1,1,45,30,'phone call')");
    Exec("REPLACE INTO propchanges VALUES(" + id + "," + std::to_string(newStatus) + ",2)");
    Exec("REPLACE INTO forward VALUES(" + id + ",'boss@example.com','have a look',1)");
    // The delete targets a second ticket so that removing it does not disturb the checks on ticket
    // a.
    Exec("REPLACE INTO deletes VALUES(" + std::to_string(b) + ")");

    ASSERT_EQ(Sync(), SyncEnd::Completed);
    EXPECT_EQ(Pending(), 0);
    // Six accepted changes, one for each pending table.
    EXPECT_EQ(report.accepted.size(), 6u);
    EXPECT_TRUE(report.errorList.empty());
    server->WithDesk([&](dvx::server::Desk& d) {
        ASSERT_EQ(d.tickets.count(b), 0u);
        const auto& t = d.tickets.at(a);
        ASSERT_EQ(t.posts.size(), postsBefore + 1);
        EXPECT_EQ(t.posts.back().contents, "Fixed it, don't worry");
        EXPECT_EQ(t.notes.size(), notesBefore + 1);
        ASSERT_EQ(t.billing.size(), billingBefore + 1);
        EXPECT_EQ(t.billing.back().timespent, 45);
        EXPECT_EQ(t.statusid, newStatus);
        ASSERT_EQ(d.forwards.size(), 1u);
        EXPECT_EQ(d.forwards[0].to, "boss@example.com");
    });
    // The download after the upload already shows the server's side of every change.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tickets WHERE ticketid=" + std::to_string(b)), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ticketposts WHERE ticketid=" + id + " AND contents='Fixed it, don''t worry'"), 1);
}

TEST_F(SyncEngineTest, ARejectedChangeStaysQueuedAndIsListed) {
    ASSERT_EQ(Sync(), SyncEnd::Completed);
    // Ticket 987654 is not on the desk, so the reply is rejected while the note in the same push
    // is accepted.
    Exec("REPLACE INTO replies VALUES(987654,'to a ticket the desk does not have','','')");
    Exec("REPLACE INTO newnotes VALUES(" + std::to_string(DeskTicketId(0)) + ",'accepted',1)");

    ASSERT_EQ(Sync(), SyncEnd::Completed);
    EXPECT_EQ(Column("SELECT ticketid FROM replies"), std::vector<std::string>{"987654"});
    EXPECT_EQ(Count("SELECT COUNT(*) FROM newnotes"), 0);
    ASSERT_EQ(report.errorList.size(), 1u);
    EXPECT_EQ(report.errorList[0].type, kResultReply);
    EXPECT_FALSE(report.errorList[0].message.IsEmpty());
}

// Faults of the server, each with what must survive it.
struct FaultCase {
    const char* name;
    const char* faults;
    // Matched through BoxShown, so a short fragment such as "MD5" is enough.
    const char16_t* box;   // a text the user must have been shown
    bool pushAccepted;     // the queued change left the queue
    int fetches;           // download requests made
    // Logout requests made by the failing sync; every case expects none.
    int logouts;
};

class SyncFaultTest : public SyncEngineTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(SyncFaultTest, FailureEndsTheSyncAndLosesNothing) {
    const FaultCase& c = GetParam();
    ASSERT_EQ(Sync(), SyncEnd::Completed);
    const int ticket = DeskTicketId(2);
    Exec("REPLACE INTO newnotes VALUES(" + std::to_string(ticket) + ",'queued before the fault',0)");
    // A download would change this subject; a failed one must leave the old one.
    server->WithDesk([&](dvx::server::Desk& d) { d.tickets.at(ticket).subject = "changed on the server"; });
    const auto subjects = Subjects();
    // Counts taken here so that the checks below see only the failing sync's requests.
    const int fetchesBefore = server->RequestCount("fetch"), logoutsBefore = server->RequestCount("logout");

    server->SetFaults(dvx::server::FaultPlan::Parse(c.faults));
    EXPECT_EQ(Sync(), SyncEnd::Failed);
    EXPECT_TRUE(BoxShown(c.box)) << "no box with the expected text";
    // The note leaves the queue only if the push got through before the fault.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM newnotes"), c.pushAccepted ? 0 : 1);
    EXPECT_EQ(server->RequestCount("fetch") - fetchesBefore, c.fetches);
    EXPECT_EQ(server->RequestCount("logout") - logoutsBefore, c.logouts);
    // A failed or skipped download writes no rows, so the old subjects remain.
    EXPECT_EQ(Subjects(), subjects);

    server->ClearFaults();
    ASSERT_EQ(Sync(), SyncEnd::Completed);  // and the next sync recovers
    EXPECT_EQ(Count("SELECT COUNT(*) FROM newnotes"), 0);
    // The subject changed on the server arrives once the faults are cleared.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tickets WHERE subject='changed on the server'"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SyncFaultTest,
    ::testing::Values(
        FaultCase{"LogInWrongDigest", "wrong-digest@login", u"MD5", false, 0, 0},
        FaultCase{"LogInMalformed", "malformed-xml@login", u"Error: ", false, 0, 0},
        FaultCase{"SessionExpiredOnPush", "expire@push", u"The session has expired.", false, 0, 0},
        FaultCase{"PushTruncated", "truncate@push", u"Host Name: ", false, 0, 0},
        FaultCase{"DownloadDropped", "drop@fetch", u"Host Name: ", true, 1, 0},
        FaultCase{"DownloadWrongDigest", "wrong-digest@fetch", u"MD5", true, 1, 0},
        FaultCase{"DownloadMalformed", "malformed-xml@fetch", u"Error: ", true, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SyncEngineTest, AWrongPasswordEndsAtTheLogIn) {
    // An all-zero digest fails the server's check, so the sync stops at login before any push and
    // the queued delete stays.
    ASSERT_TRUE(dvx::Settings::WriteString(dvx::Settings::kPasswordDigest, u"00000000000000000000000000000000"));
    Exec("REPLACE INTO deletes VALUES(" + std::to_string(DeskTicketId(0)) + ")");
    EXPECT_EQ(Sync(), SyncEnd::Failed);
    EXPECT_TRUE(BoxShown(u"Authentication has failed."));
    EXPECT_EQ(server->RequestCount("push"), 0);
    EXPECT_EQ(Pending(), 1);
}

TEST_F(SyncEngineTest, MissingSettingsAreReportedBeforeAnyRequest) {
    // An empty user name fails the settings check, so two boxes appear and no login request is
    // made.
    ASSERT_TRUE(dvx::Settings::WriteString(dvx::Settings::kUserName, u""));
    EXPECT_EQ(Sync(), SyncEnd::Failed);
    EXPECT_TRUE(BoxShown(u"One or more parameters needed to connect to the server are missing."));
    EXPECT_TRUE(BoxShown(u"Failed to get URL/user/password from registry!"));
    EXPECT_EQ(server->RequestCount("login"), 0);
}

// The stored login is what the next start rebuilds the window's lists from: only a log-in that
// succeeded and was not cancelled replaces it, and failing to store it does not stop the sync.
TEST_F(SyncEngineTest, OnlyASuccessfulUncancelledLogInReplacesTheStoredLogin) {
    const std::string path = LoginXMLPath().ToUtf8();
    auto stored = [&] {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const struct {
        const char* name;
        const char* faults;
        int cancelStage;
        SyncEnd end;
    } kept[] = {
        {"answer with a wrong digest", "wrong-digest@login", 0, SyncEnd::Failed},
        {"malformed answer", "malformed-xml@login", 0, SyncEnd::Failed},
        {"cancelled", "", 1, SyncEnd::Canceled},
    };
    for (const auto& c : kept) {
        // Each case begins with "old" in the file, so any replacement shows.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << "old";
        server->SetFaults(dvx::server::FaultPlan::Parse(c.faults));
        EXPECT_EQ(Sync(c.cancelStage), c.end) << c.name;
        EXPECT_EQ(stored(), "old") << c.name;
    }
    server->ClearFaults();
    ASSERT_EQ(Sync(), SyncEnd::Completed);
    // More than 100 bytes means the login answer took the place of "old".
    EXPECT_GT(stored().size(), 100u) << "replaced by the answer";

    // A place the file cannot go: the user is told, and the synchronisation goes on to its end.
    std::filesystem::remove(path);
    // A directory at the file's path stops it from being written.
    std::filesystem::create_directories(std::filesystem::path(path) / "in-the-way");
    const int fetches = server->RequestCount("fetch");
    EXPECT_EQ(Sync(), SyncEnd::Completed);
    EXPECT_TRUE(BoxShown(u"Unable to save login XML data to persistent storage!"));
    // One more fetch shows that the sync went on after failing to store the login.
    EXPECT_EQ(server->RequestCount("fetch"), fetches + 1);
    // remove_all deletes the directory so later syncs can write the file again.
    std::filesystem::remove_all(path);
}

class SyncCancelTest : public SyncEngineTest, public ::testing::WithParamInterface<int> {};

TEST_P(SyncCancelTest, CancelEndsTheStageAndNoLaterRequestIsMade) {
    const int stage = GetParam();
    ASSERT_EQ(Sync(), SyncEnd::Completed);
    Exec("REPLACE INTO newnotes VALUES(" + std::to_string(DeskTicketId(0)) + ",'queued',0)");
    server->WithDesk([&](dvx::server::Desk& d) { d.tickets.begin()->second.subject = "changed on the server"; });
    const auto subjects = Subjects();
    // Commands in stage order. Cancelling at stage n may still make commands[n-1], but nothing
    // from index n on.
    const char* const commands[] = {"login", "push", "fetch", "logout"};
    int before[4];
    for (int i = 0; i < 4; ++i) before[i] = server->RequestCount(commands[i]);

    EXPECT_EQ(Sync(stage), SyncEnd::Canceled);
    for (int later = stage; later < 4; ++later) {
        EXPECT_EQ(server->RequestCount(commands[later]), before[later]) << commands[later] << " was requested";
    }
    // The note leaves the queue only when the cancel comes after the push, at stage 3 or 4.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM newnotes"), stage <= 2 ? 1 : 0);
    // At stage 4 the fetch has already run, so the subjects may have changed and are not checked.
    if (stage <= 3) {
        EXPECT_EQ(Subjects(), subjects);
    }
    EXPECT_FALSE(BoxShown(u"Error"));  // a cancellation is not a failure

    ASSERT_EQ(Sync(), SyncEnd::Completed);  // the next run is not stopped by this cancel
    EXPECT_EQ(Count("SELECT COUNT(*) FROM newnotes"), 0);
}

// Stages 1 to 4: cancel after login, push, fetch and logout in turn.
INSTANTIATE_TEST_SUITE_P(EachStage, SyncCancelTest, ::testing::Values(1, 2, 3, 4));

TEST_F(SyncEngineTest, RequestedAttachmentsArriveInTheTicketsFolder) {
    ASSERT_EQ(Sync(), SyncEnd::Completed);
    int ticket = -1;
    std::string name, data;
    server->WithDesk([&](dvx::server::Desk& d) {
        for (const auto& [id, t] : d.tickets) {
            // ticket < 0 keeps the first ticket with an attachment in map order.
            if (!t.attachments.empty() && ticket < 0) {
                ticket = id;
                name = t.attachments[0].filename;
                data = t.attachments[0].data;
            }
        }
    });
    ASSERT_GE(ticket, 0) << "the demo desk has no attachment";
    // Marking the ticket asks the next sync to download its attachments.
    Exec("UPDATE tickets SET wantatt='1' WHERE ticketid='" + std::to_string(ticket) + "'");
    ASSERT_EQ(Sync(), SyncEnd::Completed);
    // Attachments land under the profile root, in data/DorvexMobile, in a folder named after the
    // ticket's display id.
    const auto path = profile.Root() / "data" / "DorvexMobile" / DisplayId(ticket) / name;
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    const std::string received((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(received, data);
}

}  // namespace
}  // namespace DorvexMobile::test
