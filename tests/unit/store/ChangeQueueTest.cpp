/*
 * Checks the pending-change queue: the SQL value text and kind number of each change type, storing
 * where a repeated identity replaces a row, reading one ticket's queued changes back, removing by
 * kind and sub-key, and applying property changes. Small builders make one record per type with
 * fixed extra fields. The ValuesText tests need no database, while the rest use the StoreTest
 * fixture's db_ with its Count and QueryText helpers. Apostrophes and SQL-looking text recur to
 * show that text is stored as typed.
 */
#include <gtest/gtest.h>

#include <string>

#include "Printers.h"
#include "StoreFixture.h"
#include "store/ChangeQueue.h"
#include "store/PropertyChange.h"
#include "store/TicketQueries.h"

namespace dvx::test {
namespace {

using namespace DorvexMobile;

// The file and sketch default to empty, which ValuesText renders as ''.
tagREPLY Reply(std::int32_t ticket, const char16_t* text, const char16_t* file = u"", const char16_t* sketch = u"") {
    tagREPLY r;
    r.ticketid = ticket;
    r.contents = text;
    r.filename = file;
    r.hw_filename = sketch;
    return r;
}

tagNEWNOTE Note(std::int32_t ticket, const char16_t* text, std::int32_t type) {
    tagNEWNOTE n;
    n.ticketid = ticket;
    n.contents = text;
    n.type = type;
    return n;
}

// workerid 4, timespent 90 and timebillable 60 are fixed, so Billing(7, 2, u"'") renders as
// 7,2,4,90,60,'''', with the lone quote doubled and then wrapped in quotes.
tagBILLABLE Billing(std::int32_t ticket, std::int32_t billingid, const char16_t* notes) {
    tagBILLABLE b;
    b.ticketid = ticket;
    b.billingid = billingid;
    b.workerid = 4;
    b.timespent = 90;
    b.timebillable = 60;
    b.notes = notes;
    return b;
}

tagPROPCHANGE Prop(std::int32_t ticket, std::int32_t data, std::int32_t type) {
    tagPROPCHANGE p;
    p.ticketid = ticket;
    p.data = data;
    p.type = type;
    return p;
}

tagFORWARD Forward(std::int32_t ticket, const char16_t* to, const char16_t* text, bool quote) {
    tagFORWARD f;
    f.ticketid = ticket;
    f.fwdto = to;
    f.contents = text;
    f.quote = quote;
    return f;
}

tagDELETE Deletion(std::int32_t ticket) {
    tagDELETE d;
    d.ticketid = ticket;
    return d;
}

// Numbers appear bare, texts appear in single quotes with inner quotes doubled, and a forward's
// quote flag appears as 1 or 0. The last three rows pin the values of a default-constructed note,
// billing entry and property change.
TEST(ValuesTextTest, EveryKindInColumnOrderWithQuotesDoubled) {
    struct Case {
        PendingChange change;
        int kind;
        const char16_t* values;
    };
    const Case cases[] = {
        {Reply(7, u"don't", u"/a/O'Hara.txt", u""), 4, u"7,'don''t','/a/O''Hara.txt',''"},
        {Note(7, u"it's 'quoted'", 1), 5, u"7,'it''s ''quoted''',1"},
        {Billing(7, 2, u"'"), 6, u"7,2,4,90,60,''''"},
        {Prop(7, 0, 0), 7, u"7,0,0"},
        {Forward(7, u"a@b, c'd@e", u"fyi", true), 8, u"7,'a@b, c''d@e','fyi',1"},
        {Forward(-1, u"", u"", false), 8, u"-1,'','',0"},
        {Deletion(12), 9, u"12"},
        {tagNEWNOTE{}, 5, u"-1,'',2"},
        {tagBILLABLE{}, 6, u"-1,-1,-1,0,0,''"},
        {tagPROPCHANGE{}, 7, u"-1,0,4"},
    };
    for (const Case& c : cases) {
        String values;
        ASSERT_TRUE(ValuesText(c.change, values));
        EXPECT_EQ(values, c.values);
        EXPECT_EQ(KindOf(c.change), c.kind);
    }
}

// Kinds 4, 5, 7, 8 and 9 have their own names, while 6 reads "General", as do the unknown kinds 3,
// 0 and -1.
TEST(ValuesTextTest, KindNames) {
    const std::pair<int, const char16_t*> names[] = {{4, u"Reply"},   {5, u"Note"},    {6, u"General"},
                                                     {7, u"Propchange"}, {8, u"Forward"}, {9, u"Delete"},
                                                     {3, u"General"}, {0, u"General"}, {-1, u"General"}};
    for (const auto& [kind, name] : names) EXPECT_EQ(std::u16string(KindName(kind)), name) << kind;
}

class ChangeQueueTest : public StoreTest {};

// Pasted into SQL unescaped, the tricky text would end the statement and empty deletes. Reading it
// back unchanged, with one row still in deletes, shows it was stored as a value.
TEST_F(ChangeQueueTest, TextsWithApostrophesAndSqlAreStoredAsTyped) {
    const char16_t* tricky = u"don't'); DELETE FROM deletes; --";
    ASSERT_TRUE(StoreChange(Deletion(1), db_));
    ASSERT_TRUE(StoreChange(Reply(1, tricky, u"it's.txt", u"O'Hara.png"), db_));
    ASSERT_TRUE(StoreChange(Note(1, tricky, 0), db_));
    ASSERT_TRUE(StoreChange(Billing(1, 1, tricky), db_));
    ASSERT_TRUE(StoreChange(Forward(1, u"o'neil@example.com", tricky, false), db_));
    const std::string expected = ToUtf8(tricky);
    EXPECT_EQ(QueryText(db_, u"SELECT contents FROM replies"), expected);
    EXPECT_EQ(QueryText(db_, u"SELECT filename || '|' || hw_filename FROM replies"), "it's.txt|O'Hara.png");
    EXPECT_EQ(QueryText(db_, u"SELECT contents FROM newnotes"), expected);
    EXPECT_EQ(QueryText(db_, u"SELECT notes FROM billable"), expected);
    EXPECT_EQ(QueryText(db_, u"SELECT fwdto || '|' || contents FROM forward"), "o'neil@example.com|" + expected);
    EXPECT_EQ(Count(u"deletes"), 1);
}

// Replies are keyed by ticket, billing entries by ticket and billingid, and property changes by
// ticket and type. Two statuses therefore leave only 8, while owner 3 stays beside it.
TEST_F(ChangeQueueTest, SameIdentityReplacesOtherIdentitiesCoexist) {
    ASSERT_TRUE(StoreChange(Reply(5, u"first"), db_));
    ASSERT_TRUE(StoreChange(Reply(5, u"second"), db_));
    EXPECT_EQ(Count(u"replies"), 1);
    EXPECT_EQ(QueryText(db_, u"SELECT contents FROM replies WHERE ticketid=5"), "second");

    ASSERT_TRUE(StoreChange(Billing(5, 1, u"a"), db_));
    ASSERT_TRUE(StoreChange(Billing(5, 2, u"b"), db_));
    ASSERT_TRUE(StoreChange(Billing(5, 2, u"b2"), db_));
    EXPECT_EQ(QueryText(db_, u"SELECT group_concat(notes) FROM (SELECT notes FROM billable ORDER BY billingid)"), "a,b2");

    ASSERT_TRUE(StoreChange(Prop(5, 3, PROPERTY_OWNER), db_));
    ASSERT_TRUE(StoreChange(Prop(5, 9, PROPERTY_STATUS), db_));
    ASSERT_TRUE(StoreChange(Prop(5, 8, PROPERTY_STATUS), db_));
    EXPECT_EQ(QueryText(db_, u"SELECT group_concat(data) FROM (SELECT data FROM propchanges ORDER BY type)"), "3,8");
}

// The ticket window refills its forms from what is queued for the open ticket and no other.
TEST_F(ChangeQueueTest, TheQueuedReplyNoteAndForwardOfOneTicketReadBackAsWritten) {
    // Ticket 6 also has a reply, so reading ticket 5 shows that another ticket's row is not picked
    // up.
    ASSERT_TRUE(StoreChange(Reply(5, u"don't wait", u"/tmp/it's.txt", u"/a/ABC-5.png"), db_));
    ASSERT_TRUE(StoreChange(Reply(6, u"other ticket"), db_));
    ASSERT_TRUE(StoreChange(Note(5, u"user's note", 1), db_));
    ASSERT_TRUE(StoreChange(Forward(5, u"o'neil@example.com", u"see 'below'", true), db_));
    tagREPLY reply;
    tagNEWNOTE note;
    tagFORWARD forward;
    bool found = false;
    ASSERT_TRUE(ReadQueuedChange(db_, 5, reply, found));
    ASSERT_TRUE(found);
    EXPECT_EQ(reply.contents, String(u"don't wait"));
    EXPECT_EQ(reply.filename, String(u"/tmp/it's.txt"));
    EXPECT_EQ(reply.hw_filename, String(u"/a/ABC-5.png"));
    ASSERT_TRUE(ReadQueuedChange(db_, 5, note, found));
    ASSERT_TRUE(found);
    EXPECT_EQ(note.type, 1);
    EXPECT_EQ(note.contents, String(u"user's note"));
    ASSERT_TRUE(ReadQueuedChange(db_, 5, forward, found));
    ASSERT_TRUE(found);
    EXPECT_EQ(forward.fwdto, String(u"o'neil@example.com"));
    EXPECT_EQ(forward.contents, String(u"see 'below'"));
    EXPECT_TRUE(forward.quote);

    // Ticket 6 has a reply but no note, so found turns false while the call still succeeds.
    ASSERT_TRUE(ReadQueuedChange(db_, 6, note, found));
    EXPECT_FALSE(found);
    // With the table gone the read itself fails, so false means an error, which differs from not
    // found.
    ASSERT_TRUE(db_.Exec(u"DROP TABLE forward"));
    EXPECT_FALSE(ReadQueuedChange(db_, 5, forward, found));
}

// A default-constructed SQLite is never opened.
TEST_F(ChangeQueueTest, StoreChangeNeedsAnOpenConnection) {
    SQLite closed;
    EXPECT_FALSE(StoreChange(Deletion(1), closed));
}

// Both tickets get one row of each kind, plus two billing entries and two property changes, so
// removals from ticket 1 can be checked against ticket 2's rows.
TEST_F(ChangeQueueTest, RemoveChangeOfEachKindTakesOnlyItsRow) {
    for (std::int32_t ticket : {1, 2}) {
        ASSERT_TRUE(StoreChange(Reply(ticket, u"r"), db_));
        ASSERT_TRUE(StoreChange(Note(ticket, u"n", 0), db_));
        ASSERT_TRUE(StoreChange(Billing(ticket, 1, u"b"), db_));
        ASSERT_TRUE(StoreChange(Billing(ticket, 2, u"b"), db_));
        ASSERT_TRUE(StoreChange(Prop(ticket, 1, PROPERTY_OWNER), db_));
        ASSERT_TRUE(StoreChange(Prop(ticket, 1, PROPERTY_DEPARTMENT), db_));
        ASSERT_TRUE(StoreChange(Forward(ticket, u"x", u"y", true), db_));
        ASSERT_TRUE(StoreChange(Deletion(ticket), db_));
    }
    struct Case {
        int kind;
        std::int32_t subKey;
        const char16_t* table;
        std::int64_t left;
    };
    // Kind 7 with sub-key 1 removes the department change (type 1), leaving 3 of 4. Kinds 6 and 3
    // both remove from billable, by billingid 2 and then 1, taking it from 4 to 3 to 2.
    const Case cases[] = {
        {4, 0, u"replies", 1},  {5, 0, u"newnotes", 1}, {8, 0, u"forward", 1},   {9, 0, u"deletes", 1},
        {7, 1, u"propchanges", 3}, {6, 2, u"billable", 3}, {3, 1, u"billable", 2},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(RemoveChange(c.kind, 1, c.subKey, db_)) << c.kind;
        EXPECT_EQ(Count(c.table), c.left) << c.kind;
    }
    // Of ticket 1's property changes, only the owner change (type 0) remains.
    EXPECT_EQ(QueryText(db_, u"SELECT type FROM propchanges WHERE ticketid=1"), "0");
    // Unknown kinds fail and leave ticket 2's reply in place.
    for (int invalid : {0, 1, 2, 10, -1}) EXPECT_FALSE(RemoveChange(invalid, 2, 1, db_)) << invalid;
    EXPECT_EQ(Count(u"replies"), 1);
}

// Removing rows that are not there still returns true, and the one queued status change survives.
TEST_F(ChangeQueueTest, RemovingWhatIsNotThereSucceedsAndChangesNothing) {
    ASSERT_TRUE(StoreChange(Prop(1, 4, PROPERTY_STATUS), db_));
    EXPECT_TRUE(RemovePropertyChange(db_, 1, PROPERTY_DEPARTMENT));
    EXPECT_TRUE(RemoveBillingEntry(db_, 1, 5));
    EXPECT_TRUE(RemoveByKey(77, TABLE_REPLIES, db_));
    EXPECT_EQ(Count(u"propchanges"), 1);
}

// An unknown table number and a column argument carrying SQL are both refused. The value is
// compared as text, so "1' OR '1'='1" matches no billingid, and the row stays until the plain
// value 1 removes it.
TEST_F(ChangeQueueTest, SubKeyRemovalRefusesUnknownTablesAndColumns) {
    ASSERT_TRUE(StoreChange(Billing(1, 1, u"b"), db_));
    EXPECT_FALSE(RemoveByKey(1, 10, db_));
    EXPECT_FALSE(RemoveByTicketAndSubKey(1, TABLE_BILLABLE, db_, u"billingid='1' OR 1=1 OR billingid", u"1"));
    EXPECT_TRUE(RemoveByTicketAndSubKey(1, TABLE_BILLABLE, db_, u"billingid", u"1' OR '1'='1"));
    EXPECT_EQ(Count(u"billable"), 1);
    EXPECT_TRUE(RemoveByTicketAndSubKey(1, TABLE_BILLABLE, db_, u"billingid", u"1"));
    EXPECT_EQ(Count(u"billable"), 0);
}

// Each test starts from ticket 20 with owner 5, department 6, status 7 and priority 8. Properties
// reads these back in that order, and Pending lists queued changes as ticket:data:type sorted by
// type.
class PropertyChangeTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        ASSERT_TRUE(db_.Exec(u"INSERT INTO tickets (ticketid, ownerstaffid, departmentid, ticketstatusid, priorityid) "
                             u"VALUES(20, 5, 6, 7, 8)"));
    }
    std::string Properties() {
        return QueryText(db_, u"SELECT ownerstaffid||','||departmentid||','||ticketstatusid||','||priorityid "
                              u"FROM tickets WHERE ticketid=20");
    }
    std::string Pending() {
        return QueryText(db_, u"SELECT group_concat(r) FROM (SELECT ticketid||':'||data||':'||type AS r "
                              u"FROM propchanges ORDER BY type)");
    }
};

// Types 0 to 3 map to owner, department, status and priority, and owner data 0 is accepted and
// queued like any other value.
TEST_F(PropertyChangeTest, EachTypeUpdatesItsColumnAndQueuesTheChange) {
    ASSERT_TRUE(ApplyPropertyChange(Prop(20, 0, PROPERTY_OWNER), db_));
    ASSERT_TRUE(ApplyPropertyChange(Prop(20, 16, PROPERTY_DEPARTMENT), db_));
    ASSERT_TRUE(ApplyPropertyChange(Prop(20, 17, PROPERTY_STATUS), db_));
    ASSERT_TRUE(ApplyPropertyChange(Prop(20, 18, PROPERTY_PRIORITY), db_));
    EXPECT_EQ(Properties(), "0,16,17,18");
    EXPECT_EQ(Pending(), "20:0:0,20:16:1,20:17:2,20:18:3");
}

// Types -1, 4 and 5 each fail, leaving the ticket and the queue untouched.
TEST_F(PropertyChangeTest, TypeOutsideTheFourTouchesNothing) {
    for (std::int32_t type : {-1, 4, 5}) EXPECT_FALSE(ApplyPropertyChange(Prop(20, 1, type), db_)) << type;
    EXPECT_EQ(Properties(), "5,6,7,8");
    EXPECT_EQ(Count(u"propchanges"), 0);
}

// Dropping propchanges makes queueing fail. The ticket keeps 5,6,7,8 and no transaction is left
// open, so the column update is undone together with the failed queue step.
TEST_F(PropertyChangeTest, QueueFailureLeavesTheTicketAsItWas) {
    ASSERT_TRUE(db_.Exec(u"DROP TABLE propchanges"));
    EXPECT_FALSE(ApplyPropertyChange(Prop(20, 99, PROPERTY_STATUS), db_));
    EXPECT_EQ(Properties(), "5,6,7,8");
    EXPECT_FALSE(db_.InTransaction());
}

}  // namespace
}  // namespace dvx::test
