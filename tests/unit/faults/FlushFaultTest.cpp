/*
 * Checks, for each database kind, that removing the server's accepted changes from the local queue
 * survives disk faults. Each run fills the shared push results with six accepted results and the
 * six rows that were sent, then calls ApplyAcceptedChanges with a scripted host, and any box it
 * shows counts as a reported failure. CountDown replays this under every fault with
 * Partly::RowByRow, because each accepted row leaves the queue on its own. The rows SetUp adds
 * were not accepted, so they must survive every run.
 */
#include <vector>

#include "FaultFixture.h"
#include "ScriptedHost.h"
#include "exchange/AcceptedChanges.h"
#include "exchange/PushResults.h"

namespace DorvexMobile::test {
namespace {

// Builds one acceptance result as the server reports it; data stays empty unless a result kind
// needs the extra text.
tagPUSHSUCCESS Accepted(std::int32_t ticketid, const char16_t* displayid, std::int32_t type, const char16_t* data = u"") {
    tagPUSHSUCCESS success;
    success.ticketid = ticketid;
    success.ticketdisplayid = displayid;
    success.type = type;
    success.data = data;
    return success;
}

// The starting state's pending rows, exactly as the push document carried them.
std::vector<PendingChange> SentRows() {
    tagREPLY reply;
    reply.ticketid = 1;
    reply.contents = u"We're on it; hold on";
    tagNEWNOTE note;
    note.ticketid = 1;
    note.contents = u"Customer's note";
    note.type = 0;
    tagBILLABLE bill;
    bill.ticketid = 1;
    bill.billingid = 1;
    bill.workerid = 7;
    bill.timespent = 45;
    bill.timebillable = 30;
    bill.notes = u"Replaced the fuser; tested";
    tagPROPCHANGE prop;
    prop.ticketid = 1;
    prop.data = 3;
    prop.type = PROPERTY_STATUS;
    tagFORWARD forward;
    forward.ticketid = 1;
    forward.fwdto = u"ed@example.org";
    forward.contents = u"FYI; see below";
    forward.quote = true;
    tagDELETE deletion;
    deletion.ticketid = 2;
    // One row per queue table, in the same order as the accepted list the test builds.
    return {reply, note, bill, prop, forward, deletion};
}

class FlushFaultTest : public FaultTest {
protected:
    // Rows added through Prepare become part of the starting state, so every fresh copy holds
    // them.
    void SetUp() override {
        FaultTest::SetUp();
        // Changes the server did not accept (queued later, or beside an accepted one of the same
        // ticket) must stay whatever happens to the flush.
        Prepare("INSERT INTO billable VALUES (1, 2, 7, 10, 10, 'Second visit; not sent');"
                "INSERT INTO propchanges VALUES (1, 4, 3);"
                "INSERT INTO replies VALUES (3, 'Not sent; yet', '', '');");
    }
    // The push results are shared, so they are cleared here; otherwise a later test would start
    // with this test's lists.
    void TearDown() override {
        PushResultsLock()->Clear();
        FaultTest::TearDown();
    }
};

TEST_P(FlushFaultTest, AcceptedChangesLeaveTheQueueOrTheUserHearsOfTheStaleOnes) {
    // the server accepted one change of every kind: those of the starting state
    const std::vector<tagPUSHSUCCESS> accepted = {
        Accepted(1, u"ABC-1", kResultReply),          Accepted(1, u"ABC-1", kResultNote),
        Accepted(1, u"ABC-1", kResultBilling, u"1"),  Accepted(1, u"ABC-1", kResultPropChange, u"2"),
        Accepted(1, u"ABC-1", kResultForward),        Accepted(2, u"ABC-2", kResultDelete),
    };
    Tables expected;
    CountDown(
        "the flush of accepted changes",
        [&] {
            {
                // Cleared on every run because CountDown calls the operation many times against
                // the same shared results; the lock is held only while the lists are filled.
                PushResultsLock results;
                results->Clear();
                results->successList = accepted;
                results->sentChanges = SentRows();
            }
            dvx::test::ScriptedHost host;
            ApplyAcceptedChanges(host, nullptr);
            // the stale-data box, or the box of a database that does not open
            Outcome outcome;
            // No box means success; either box counts as telling the user.
            outcome.succeeded = host.Boxes().empty();
            outcome.told = !outcome.succeeded;
            return outcome;
        },
        &expected, Partly::RowByRow);
    // In the reference run only unaccepted rows remain: reply 3, billing entry 2 and the property
    // change of type 4. The other three queues end up empty.
    EXPECT_EQ(expected["replies"], std::vector<std::string>{"3|Not sent; yet||"});
    EXPECT_EQ(expected["newnotes"], std::vector<std::string>{});
    EXPECT_EQ(expected["billable"], std::vector<std::string>{"1|2|7|10|10|Second visit; not sent"});
    EXPECT_EQ(expected["propchanges"], std::vector<std::string>{"1|4|3"});
    EXPECT_EQ(expected["forward"], std::vector<std::string>{});
    EXPECT_EQ(expected["deletes"], std::vector<std::string>{});
}

// One instance of the test per database kind, named by KindName.
INSTANTIATE_TEST_SUITE_P(Journals, FlushFaultTest, ::testing::ValuesIn(kDatabaseKinds), KindName);

}  // namespace
}  // namespace DorvexMobile::test
