/*
 * Checks the reader of queued changes: ReadPendingChanges returns every row as a PendingEntry
 * carrying its table kind, ticket id, a sub key and the full change, in a fixed table order. The
 * kind, ticket id and sub key of an entry are exactly what RemoveChange needs to delete that one
 * row. ReadPendingChangesOf limits the result to one ticket, and a table that cannot be read stops
 * the list part way.
 */
#include <gtest/gtest.h>

#include "Printers.h"
#include "StoreFixture.h"
#include "store/ChangeQueue.h"
#include "store/PendingChangeReader.h"

namespace dvx::test {
namespace {

using namespace DorvexMobile;

class PendingChangeReaderTest : public StoreTest {
protected:
    void Queue(const PendingChange& change) { ASSERT_TRUE(StoreChange(change, db_)) << SqlErrorText(db_).ToUtf8(); }

    // Two tickets with one change of every kind, two billing entries and two property changes.
    void QueueDesk() {
        // Queues eight rows per ticket, 16 in all: one reply, note, forward and deletion, plus two
        // billing entries (ids 2 and 1) and two property changes (status, then owner).
        for (std::int32_t ticket : {12, 13}) {
            Queue(tagDELETE{ticket});
            Queue(tagBILLABLE{ticket, 2, 7, 90, 60, u"it's done"});
            Queue(tagBILLABLE{ticket, 1, 8, 15, 0, u""});
            Queue(tagPROPCHANGE{ticket, 4, PROPERTY_STATUS});
            Queue(tagPROPCHANGE{ticket, 0, PROPERTY_OWNER});
            Queue(tagFORWARD{ticket, u"lead@example.com", u"FYI", true});
            Queue(tagNEWNOTE{ticket, u"note\non two lines", 1});
            Queue(tagREPLY{ticket, u"reply \U0001F600", u"/tmp/a.txt", u"/tmp/s.png"});
        }
    }
};

TEST_F(PendingChangeReaderTest, EveryRowComesWholeWithItsKindAndKeyInTheManagersOrder) {
    QueueDesk();
    std::vector<PendingEntry> entries;
    ASSERT_TRUE(ReadPendingChanges(db_, entries));
    struct Expected {
        int kind;
        std::int32_t ticketid;
        std::int32_t subKey;
    };
    // Tables come in the order replies, notes, forwards, property changes, billing, deletions;
    // within a table ticket 12 precedes 13, and the sub key is the property type or billing id, 2
    // before 0 and 2 before 1.
    const Expected expected[] = {
        {TABLE_REPLIES, 12, 0},     {TABLE_REPLIES, 13, 0},     {TABLE_NEWNOTES, 12, 0},
        {TABLE_NEWNOTES, 13, 0},    {TABLE_FORWARD, 12, 0},     {TABLE_FORWARD, 13, 0},
        {TABLE_PROPCHANGES, 12, 2}, {TABLE_PROPCHANGES, 12, 0}, {TABLE_PROPCHANGES, 13, 2},
        {TABLE_PROPCHANGES, 13, 0}, {TABLE_BILLABLE, 12, 2},    {TABLE_BILLABLE, 12, 1},
        {TABLE_BILLABLE, 13, 2},    {TABLE_BILLABLE, 13, 1},    {TABLE_DELETES, 12, 0},
        {TABLE_DELETES, 13, 0},
    };
    ASSERT_EQ(entries.size(), std::size(expected));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].kind, expected[i].kind);
        EXPECT_EQ(entries[i].ticketid, expected[i].ticketid);
        EXPECT_EQ(entries[i].subKey, expected[i].subKey);
        EXPECT_EQ(KindOf(entries[i].change), expected[i].kind);
    }
    const auto& reply = std::get<tagREPLY>(entries[0].change);
    EXPECT_EQ(reply.contents, u"reply \U0001F600");
    EXPECT_EQ(reply.filename, u"/tmp/a.txt");
    EXPECT_EQ(reply.hw_filename, u"/tmp/s.png");
    const auto& note = std::get<tagNEWNOTE>(entries[2].change);
    EXPECT_EQ(note.contents, u"note\non two lines");
    EXPECT_EQ(note.type, 1);
    const auto& forward = std::get<tagFORWARD>(entries[4].change);
    EXPECT_EQ(forward.fwdto, u"lead@example.com");
    EXPECT_EQ(forward.contents, u"FYI");
    EXPECT_TRUE(forward.quote);
    EXPECT_EQ(std::get<tagPROPCHANGE>(entries[6].change).data, 4);
    const auto& billing = std::get<tagBILLABLE>(entries[10].change);
    EXPECT_EQ(billing.workerid, 7);
    EXPECT_EQ(billing.timespent, 90);
    EXPECT_EQ(billing.timebillable, 60);
    EXPECT_EQ(billing.notes, u"it's done");
}

// What the reader hands out is exactly what removes that one row and no other.
TEST_F(PendingChangeReaderTest, AnEntryRemovesItsOwnRowAndNoOther) {
    QueueDesk();
    std::vector<PendingEntry> all;
    ASSERT_TRUE(ReadPendingChanges(db_, all));
    // Each round clears every queue table and queues the whole desk again, so every removal starts
    // from all 16 rows and only the one dropped goes missing.
    for (std::size_t drop = 0; drop < all.size(); ++drop) {
        SCOPED_TRACE(drop);
        ASSERT_TRUE(db_.Exec(u"DELETE FROM replies; DELETE FROM newnotes; DELETE FROM forward; DELETE FROM propchanges;"
                             u"DELETE FROM billable; DELETE FROM deletes;"));
        QueueDesk();
        ASSERT_TRUE(RemoveChange(all[drop].kind, all[drop].ticketid, all[drop].subKey, db_));
        std::vector<PendingEntry> left;
        ASSERT_TRUE(ReadPendingChanges(db_, left));
        ASSERT_EQ(left.size(), all.size() - 1);
        for (std::size_t i = 0, j = 0; i < all.size(); ++i) {
            if (i == drop) continue;
            EXPECT_EQ(left[j].kind, all[i].kind);
            EXPECT_EQ(left[j].ticketid, all[i].ticketid);
            EXPECT_EQ(left[j].subKey, all[i].subKey);
            ++j;
        }
    }
}

TEST_F(PendingChangeReaderTest, OneTicketsChangesAndAnUnreadableTable) {
    QueueDesk();
    std::vector<PendingEntry> mine;
    ASSERT_TRUE(ReadPendingChangesOf(db_, 13, mine));
    // Eight is one row of each kind for ticket 13, counting both billing entries and both property
    // changes.
    ASSERT_EQ(mine.size(), 8u);
    for (const PendingEntry& entry : mine) EXPECT_EQ(entry.ticketid, 13);
    std::vector<PendingEntry> none;
    ASSERT_TRUE(ReadPendingChangesOf(db_, 99, none));
    EXPECT_TRUE(none.empty());

    // A table that cannot be read ends the list; what came before it stays.
    ASSERT_TRUE(db_.Exec(u"DROP TABLE forward"));
    std::vector<PendingEntry> part;
    EXPECT_FALSE(ReadPendingChanges(db_, part));
    // Replies and notes for both tickets, four rows, are read before the dropped forward table
    // stops the list.
    ASSERT_EQ(part.size(), 4u);
    EXPECT_EQ(part.back().kind, TABLE_NEWNOTES);
}

}  // namespace
}  // namespace dvx::test
