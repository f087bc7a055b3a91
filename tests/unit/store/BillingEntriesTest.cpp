#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "StoreFixture.h"
#include "store/BillingEntries.h"
#include "store/ChangeQueue.h"

namespace dvx::test {
namespace {

using namespace DorvexMobile;

tagBILLABLE Entry(std::int32_t ticketid, std::int32_t minutes) {
    tagBILLABLE entry;
    entry.ticketid = ticketid;
    entry.workerid = 7;
    entry.timespent = minutes;
    entry.timebillable = minutes;
    return entry;
}

class BillingEntriesTest : public StoreTest {};

TEST_F(BillingEntriesTest, IdsArePerTicketFromOneUpAndAPagesOwnHighestIsRespected) {
    struct Case {
        std::int32_t ticketid;
        std::int32_t atLeast;
        std::int32_t expected;
    } cases[] = {
        {12, 1, 1}, {12, 1, 2}, {13, 1, 1},  // each ticket counts on its own
        {12, 6, 6},                          // a page that handed out 5 already
        {12, 1, 7},                          // then the queue's highest wins
    };
    for (const Case& c : cases) {
        tagBILLABLE entry = Entry(c.ticketid, 30);
        ASSERT_TRUE(AddBillingEntry(db_, entry, c.atLeast));
        EXPECT_EQ(entry.billingid, c.expected) << c.ticketid << " from " << c.atLeast;
    }
    EXPECT_EQ(Count(u"billable"), 5);
}

// The window and dorvex book time on the same ticket at the same moment: every entry keeps its
// own id and none replaces another.
TEST_F(BillingEntriesTest, TwoProcessesBookingAtOnceLoseNoEntry) {
    constexpr int kPerProcess = 200;
    db_.Close();
    const pid_t child = ::fork();
    if (child == 0) {
        SQLite db;
        bool ok = db.Open(path_);
        for (int i = 0; ok && i < kPerProcess; ++i) {
            tagBILLABLE entry = Entry(12, 1);
            ok = AddBillingEntry(db, entry);
        }
        ::_exit(ok ? 0 : 1);
    }
    SQLite db;
    ASSERT_TRUE(db.Open(path_));
    for (int i = 0; i < kPerProcess; ++i) {
        tagBILLABLE entry = Entry(12, 2);
        ASSERT_TRUE(AddBillingEntry(db, entry)) << SqlErrorText(db).ToUtf8();
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(CountRows(db, u"billable"), 2 * kPerProcess);
    EXPECT_EQ(QueryNumber(db, u"SELECT count(DISTINCT billingid) FROM billable"), 2 * kPerProcess);
    EXPECT_EQ(QueryNumber(db, u"SELECT sum(timespent) FROM billable"), 3 * kPerProcess);
}

// The Billing page edits an entry it listed; a synchronisation may have sent (and removed) it
// since. Writing it back would queue the same work a second time.
TEST_F(BillingEntriesTest, AnEditRewritesItsEntryInPlaceButNeverBringsBackASentOne) {
    tagBILLABLE first = Entry(12, 30), second = Entry(12, 45);
    ASSERT_TRUE(AddBillingEntry(db_, first));
    ASSERT_TRUE(AddBillingEntry(db_, second));
    tagBILLABLE edited = first;
    edited.timespent = 90;
    edited.timebillable = 60;
    edited.notes = String(u"Phone call, don't bill travel");
    ASSERT_TRUE(ReplaceBillingEntry(db_, edited));
    std::vector<tagBILLABLE> queued;
    ASSERT_TRUE(ReadQueuedBilling(db_, 12, queued));
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0].billingid, 1);
    EXPECT_EQ(queued[0].timespent, 90);
    EXPECT_EQ(queued[0].timebillable, 60);
    EXPECT_EQ(queued[0].notes, String(u"Phone call, don't bill travel"));
    EXPECT_EQ(queued[1].timespent, 45);

    ASSERT_TRUE(RemoveBillingEntry(db_, 12, 2));  // sent meanwhile
    tagBILLABLE late = second;
    late.timespent = 50;
    EXPECT_FALSE(ReplaceBillingEntry(db_, late));
    EXPECT_EQ(Count(u"billable"), 1);
    tagBILLABLE read;
    bool found = true;
    ASSERT_TRUE(ReadQueuedBillingEntry(db_, 12, 2, read, found));
    EXPECT_FALSE(found);
    ASSERT_TRUE(ReadQueuedBillingEntry(db_, 12, 1, read, found));
    EXPECT_TRUE(found);
    EXPECT_EQ(read.timespent, 90);
}

}  // namespace
}  // namespace dvx::test
