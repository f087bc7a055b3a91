// An upload whose verdicts never came: the server may hold what it carried, so the next
// synchronisation looks for it in a download before it sends anything again.
#include <algorithm>
#include <filesystem>
#include <mutex>

#include "SyncFixture.h"
#include "server/Desk.h"
#include "store/DatabaseLifecycle.h"
#include "store/OutboxFile.h"
#include "store/SQLiteTickets.h"
#include "sync/UploadRecord.h"

namespace DorvexMobile::test {
namespace {

constexpr const char16_t* kAwaitingVerdicts = u"Waiting for the server's answer to the upload...";
constexpr const char16_t* kResendQuestion =
    u"This forward may already have been sent when the last synchronisation was interrupted. Send it again?";

class UploadRecordTest : public SyncFixture {
protected:
    // How often the desk holds a text: in posts, notes, billing notes and forwards.
    int OnServer(const std::string& text) {
        int n = 0;
        server->WithDesk([&](dvx::server::Desk& d) {
            for (const auto& [id, t] : d.tickets) {
                for (const auto& p : t.posts) n += p.contents == text;
                for (const auto& note : t.notes) n += note.contents == text;
                for (const auto& b : t.billing) n += b.notes == text;
            }
            for (const auto& f : d.forwards) n += f.contents == text;
        });
        return n;
    }
    int Queued(const std::string& table) { return Count("SELECT COUNT(*) FROM " + table); }
    bool RecordLeft() { return std::filesystem::exists(OutboxPath(DefaultDatabasePath()).ToUtf8()); }
    int Questions() {
        int n = 0;
        for (const auto& box : host.Boxes()) n += box.text.View().find(kResendQuestion) != std::u16string_view::npos;
        return n;
    }
};

// A reply replaced after the upload was compiled and before its record was written (by a writer
// that found no record to refuse it): the record is stale, and what is compiled again is recorded.
TEST_F(UploadRecordTest, ARowReplacedBeforeTheRecordMakesTheUploadCompileAgain) {
    ASSERT_EQ(Sync(), SyncEnd::Completed);
    tagREPLY compiled;
    compiled.ticketid = DeskTicketId(0);
    compiled.contents = u"as compiled";
    Exec("REPLACE INTO replies VALUES(" + std::to_string(compiled.ticketid) + ",'written meanwhile','','')");
    UploadRecord record(DefaultDatabasePath());
    EXPECT_EQ(record.BeforeSending({compiled}, host), UploadRecord::Recorded::Stale);
    tagREPLY now = compiled;
    now.contents = u"written meanwhile";
    EXPECT_EQ(record.BeforeSending({now}, host), UploadRecord::Recorded::Ready);
    std::vector<OutboxEntry> entries;
    ASSERT_EQ(OutboxFile(DefaultDatabasePath()).Load(entries), OutboxFile::Loaded::Read);
    ASSERT_EQ(entries.size(), 1u) << "the stale entry went";
    EXPECT_TRUE(SameChange(entries[0].change, now));
}

// Cancel once the body is out: the verdicts are still read, the accepted change leaves the
// queue, and only then does the synchronisation stop.
TEST_F(UploadRecordTest, ACancelOnceTheBodyIsOutWaitsForTheVerdicts) {
    ASSERT_EQ(Sync(), SyncEnd::Completed);
    Exec("REPLACE INTO newnotes VALUES(" + std::to_string(DeskTicketId(0)) + ",'noted while cancelling',0)");
    server->SetFaults(dvx::server::FaultPlan::Parse("slow=60@push"));
    const int fetches = server->RequestCount("fetch");

    EXPECT_EQ(SyncCancelingAt(kAwaitingVerdicts), SyncEnd::Canceled);
    EXPECT_EQ(Queued("newnotes"), 0);
    ASSERT_EQ(report.accepted.size(), 1u);
    EXPECT_EQ(report.accepted[0].type, kResultNote);
    EXPECT_EQ(server->RequestCount("fetch"), fetches) << "the cancel ends the synchronisation after the upload";
    EXPECT_FALSE(RecordLeft());
    const auto statuses = view.Statuses();
    const auto waiting = std::find(statuses.begin(), statuses.end(), dvx::String(kAwaitingVerdicts));
    ASSERT_NE(waiting, statuses.end());
    EXPECT_EQ(std::find(waiting, statuses.end(), dvx::String(u"Canceling...")), statuses.end())
        << "the wait is not shown as a cancel";

    server->ClearFaults();
    ASSERT_EQ(Sync(), SyncEnd::Completed);
    EXPECT_EQ(OnServer("noted while cancelling"), 1);
}

// Another process holds the database's write lock from the moment the body is out: the accepted
// reply cannot leave the queue, and it stays out of every upload until it can.
TEST_F(UploadRecordTest, AReplyAcceptedWhileTheDatabaseIsLockedIsNotSentAgain) {
    ASSERT_EQ(Sync(), SyncEnd::Completed);
    Exec("REPLACE INTO replies VALUES(" + std::to_string(DeskTicketId(0)) + ",'Accepted behind a lock','','')");
    server->SetFaults(dvx::server::FaultPlan::Parse("slow=2000@push"));
    SQLiteTickets other;
    std::mutex locking;
    view.OnStatus([&](const dvx::String& text) {
        std::lock_guard lock(locking);
        if (text != kAwaitingVerdicts || other.IsOpen()) return;
        ASSERT_TRUE(other.Open(DefaultDatabasePath()));
        ASSERT_TRUE(other.Exec(u"BEGIN IMMEDIATE"));
    });
    EXPECT_EQ(Sync(), SyncEnd::Failed);  // the download cannot write either
    view.OnStatus(nullptr);
    EXPECT_TRUE(report.removalFailed);
    EXPECT_TRUE(BoxShown(u"An error occurred while removing client side data entries."));
    EXPECT_EQ(Queued("replies"), 1);
    other.Close();
    server->ClearFaults();

    ASSERT_EQ(Sync(), SyncEnd::Completed);
    EXPECT_EQ(OnServer("Accepted behind a lock"), 1);
    EXPECT_EQ(Queued("replies"), 0);
    EXPECT_TRUE(report.accepted.empty()) << "nothing went out again";
    EXPECT_FALSE(RecordLeft());
}

// The server applies the upload and its answer is lost: the next synchronisation downloads
// first, finds every change but the forward, sends none of them again, holds the forward as
// told, and sends what was queued since as usual.
TEST_F(UploadRecordTest, ChangesWhoseAnswerWasLostAreConfirmedByTheNextDownload) {
    ASSERT_EQ(Sync(), SyncEnd::Completed);
    const int a = DeskTicketId(0), b = DeskTicketId(1), c = DeskTicketId(2);
    int newStatus = -1;
    server->WithDesk([&](dvx::server::Desk& d) {
        for (const auto& s : d.statuses)
            if (s.id != d.tickets.at(a).statusid) newStatus = s.id;
    });
    const std::string id = std::to_string(a);
    Exec("REPLACE INTO replies VALUES(" + id + ",'Sent once, answer lost','','')");
    Exec("REPLACE INTO newnotes VALUES(" + id + ",'Note sent once',0)");
    Exec("REPLACE INTO billable VALUES(" + id + ",1,1,45,30,'Billed once')");
    Exec("REPLACE INTO propchanges VALUES(" + id + "," + std::to_string(newStatus) + ",2)");
    Exec("REPLACE INTO forward VALUES(" + id + ",'boss@example.com','Forwarded once',1)");
    Exec("REPLACE INTO deletes VALUES(" + std::to_string(b) + ")");

    server->SetFaults(dvx::server::FaultPlan::Parse("drop@push"));
    EXPECT_EQ(Sync(), SyncEnd::Failed);
    EXPECT_TRUE(RecordLeft());
    server->ClearFaults();
    // Queued after the interrupted upload: a change of its own.
    Exec("REPLACE INTO newnotes VALUES(" + std::to_string(c) + ",'Queued afterwards',1)");
    const int fetches = server->RequestCount("fetch"), pushes = server->RequestCount("push");

    ASSERT_EQ(Sync(), SyncEnd::Completed);  // the question is answered No
    for (const char* text : {"Sent once, answer lost", "Note sent once", "Billed once", "Forwarded once",
                             "Queued afterwards"}) {
        EXPECT_EQ(OnServer(text), 1) << text;
    }
    server->WithDesk([&](dvx::server::Desk& d) {
        EXPECT_EQ(d.tickets.count(b), 0u);
        EXPECT_EQ(d.tickets.at(a).statusid, newStatus);
    });
    EXPECT_TRUE(report.errorList.empty()) << "a change was sent again and refused";
    EXPECT_EQ(server->RequestCount("fetch") - fetches, 2) << "a download before the upload and one after";
    EXPECT_EQ(server->RequestCount("push") - pushes, 1);
    EXPECT_EQ(Questions(), 1);
    ASSERT_EQ(report.held.size(), 1u);
    EXPECT_EQ(report.held[0].ticketid, a);
    EXPECT_EQ(report.held[0].ticketdisplayid.ToUtf8(), DisplayId(a));
    EXPECT_EQ(Column("SELECT ticketid FROM forward"), std::vector<std::string>{id});
    for (const char* table : {"replies", "newnotes", "billable", "propchanges", "deletes"}) EXPECT_EQ(Queued(table), 0) << table;
    EXPECT_TRUE(RecordLeft()) << "the held forward is still in doubt";
}

// Two equal billing entries in doubt and one such entry in the download: one of them arrived,
// the other goes out again.
TEST_F(UploadRecordTest, OneDownloadedRowShowsOneChange) {
    ASSERT_EQ(Sync(), SyncEnd::Completed);
    const int ticket = DeskTicketId(0);
    const std::string id = std::to_string(ticket);
    Exec("REPLACE INTO billable VALUES(" + id + ",1,1,15,15,'Twice the same')");
    Exec("REPLACE INTO billable VALUES(" + id + ",2,1,15,15,'Twice the same')");
    server->SetFaults(dvx::server::FaultPlan::Parse("drop@push"));
    EXPECT_EQ(Sync(), SyncEnd::Failed);
    server->ClearFaults();
    ASSERT_EQ(OnServer("Twice the same"), 2);
    server->WithDesk([&](dvx::server::Desk& d) { d.tickets.at(ticket).billing.pop_back(); });

    ASSERT_EQ(Sync(), SyncEnd::Completed);
    EXPECT_EQ(OnServer("Twice the same"), 2);
    EXPECT_EQ(report.accepted.size(), 1u);
    EXPECT_EQ(Queued("billable"), 0);
}

// A record that cannot be read as one: every queued change is taken for one in doubt since the
// file was written, and the download decides.
TEST_F(UploadRecordTest, ADamagedRecordPutsTheWholeQueueInDoubt) {
    ASSERT_EQ(Sync(), SyncEnd::Completed);
    Exec("REPLACE INTO newnotes VALUES(" + std::to_string(DeskTicketId(0)) + ",'Sent before the damage',0)");
    server->SetFaults(dvx::server::FaultPlan::Parse("drop@push"));
    EXPECT_EQ(Sync(), SyncEnd::Failed);
    server->ClearFaults();
    const std::string record = OutboxPath(DefaultDatabasePath()).ToUtf8();
    std::filesystem::resize_file(record, std::filesystem::file_size(record) - 1);
    Exec("REPLACE INTO newnotes VALUES(" + std::to_string(DeskTicketId(1)) + ",'Queued after the damage',0)");

    ASSERT_EQ(Sync(), SyncEnd::Completed);
    EXPECT_EQ(OnServer("Sent before the damage"), 1);
    EXPECT_EQ(OnServer("Queued after the damage"), 1);
    EXPECT_EQ(Queued("newnotes"), 0);
    EXPECT_FALSE(RecordLeft());
}

// A forward leaves no trace in a download: what becomes of it is the user's to say.
struct ForwardCase {
    const char* name;
    HeldForwards how;
    dvx::MessageAnswer answer;  // to the question, when asked
    int questions;
    bool sentAgain;
};

class HeldForwardTest : public UploadRecordTest, public ::testing::WithParamInterface<ForwardCase> {};

TEST_P(HeldForwardTest, AForwardInDoubtIsSentAgainOnlyWhenTold) {
    const ForwardCase& c = GetParam();
    ASSERT_EQ(Sync(), SyncEnd::Completed);
    Exec("REPLACE INTO forward VALUES(" + std::to_string(DeskTicketId(0)) + ",'lead@example.com','In doubt',0)");
    server->SetFaults(dvx::server::FaultPlan::Parse("drop@push"));
    EXPECT_EQ(Sync(), SyncEnd::Failed);
    server->ClearFaults();
    const int fetches = server->RequestCount("fetch");

    heldForwards = c.how;
    host.QueueAnswer(c.answer);
    ASSERT_EQ(Sync(), SyncEnd::Completed);
    EXPECT_EQ(Questions(), c.questions);
    EXPECT_EQ(OnServer("In doubt"), c.sentAgain ? 2 : 1);
    EXPECT_EQ(Queued("forward"), c.sentAgain ? 0 : 1);
    EXPECT_EQ(report.held.size(), c.sentAgain ? 0u : 1u);
    EXPECT_EQ(RecordLeft(), !c.sentAgain);
    EXPECT_EQ(server->RequestCount("fetch") - fetches, 1) << "no download can tell, so none is made first";
}

INSTANTIATE_TEST_SUITE_P(
    Policies, HeldForwardTest,
    ::testing::Values(ForwardCase{"AskedYes", HeldForwards::Ask, dvx::MessageAnswer::Yes, 1, true},
                      ForwardCase{"AskedNo", HeldForwards::Ask, dvx::MessageAnswer::No, 1, false},
                      ForwardCase{"Kept", HeldForwards::Keep, dvx::MessageAnswer::Yes, 0, false},
                      ForwardCase{"Resent", HeldForwards::Resend, dvx::MessageAnswer::No, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Every way an upload's answer can go missing, and the ways it can be refused untouched.
struct LostAnswer {
    const char* name;
    const char* faults;
    bool applied;  // the server acted on the upload
};

class LostAnswerTest : public UploadRecordTest, public ::testing::WithParamInterface<LostAnswer> {};

TEST_P(LostAnswerTest, EachChangeReachesTheServerOnce) {
    const LostAnswer& c = GetParam();
    ASSERT_EQ(Sync(), SyncEnd::Completed);
    const std::string id = std::to_string(DeskTicketId(3));
    Exec("REPLACE INTO replies VALUES(" + id + ",'One reply\r\nover two lines','','')");
    Exec("REPLACE INTO newnotes VALUES(" + id + ",'One note',1)");
    server->SetFaults(dvx::server::FaultPlan::Parse(c.faults));
    EXPECT_EQ(Sync(), SyncEnd::Failed);
    EXPECT_EQ(OnServer("One note"), c.applied ? 1 : 0);
    EXPECT_EQ(RecordLeft(), c.applied);
    server->ClearFaults();
    const int fetches = server->RequestCount("fetch");

    ASSERT_EQ(Sync(), SyncEnd::Completed);
    EXPECT_EQ(OnServer("One reply\nover two lines"), 1);
    EXPECT_EQ(OnServer("One note"), 1);
    EXPECT_EQ(Queued("replies") + Queued("newnotes"), 0);
    EXPECT_FALSE(RecordLeft());
    EXPECT_EQ(server->RequestCount("fetch") - fetches, c.applied ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, LostAnswerTest,
    ::testing::Values(LostAnswer{"Dropped", "drop@push", true}, LostAnswer{"Stalled", "stall=1@push", true},
                      LostAnswer{"Truncated", "truncate@push", true},
                      LostAnswer{"WrongDigest", "wrong-digest@push", true},
                      LostAnswer{"SessionExpired", "expire@push", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Cancelled before the body went out, the upload left nothing in doubt: the next one sends
// without a download first.
TEST_F(UploadRecordTest, AnUploadCancelledBeforeItsBodyLeavesNothingInDoubt) {
    ASSERT_EQ(Sync(), SyncEnd::Completed);
    Exec("REPLACE INTO newnotes VALUES(" + std::to_string(DeskTicketId(0)) + ",'never left',0)");
    EXPECT_EQ(SyncCancelingAt(u"Compiling data..."), SyncEnd::Canceled);
    EXPECT_FALSE(RecordLeft());
    const int fetches = server->RequestCount("fetch");
    ASSERT_EQ(Sync(), SyncEnd::Completed);
    EXPECT_EQ(server->RequestCount("fetch") - fetches, 1);
    EXPECT_EQ(OnServer("never left"), 1);
}

}  // namespace
}  // namespace DorvexMobile::test
