/*
 * Checks the ticket store's schema and queries against the database that the StoreTest fixture
 * creates. kExpectedTables fixes the exact CREATE text of the ten tables, which is compared with
 * what sqlite_master holds. The table-number tests fix each number's table and key column.
 * TicketQueriesTest inserts two tickets whose columns all hold different values, so a column read
 * into the wrong field shows. It then covers loading by id, by display id and by column, deletion
 * marks, the attachment wish flag, and clearing downloaded tables.
 */
#include <unordered_set>
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Printers.h"
#include "StoreFixture.h"
#include "store/ChangeQueue.h"
#include "store/Schema.h"
#include "store/TicketQueries.h"
#include "store/TicketRecord.h"

namespace dvx::test {
namespace {

using namespace DorvexMobile;

// The creation statements as the file must hold them; other programs and older files agree on these.
const std::map<std::string, std::string> kExpectedTables = {
    {"tickets",
     "CREATE TABLE tickets (ticketid int PRIMARY KEY,ticketdisplayid varchar,isnew int(1),departmentid int,"
     "ticketstatusid int,priorityid int,emailqueueid int,userid int,ownerstaffid int,fullname varchar,"
     "email varchar,lastreplier varchar,subject varchar,dateline int,displaydate varchar,lastactivity int,"
     "laststaffreplytime int,slaplanid int,ticketslaplanid int,duetime int,totalreplies int,ipaddress varchar,"
     "flagtype int,hasnotes int(1),hasattachments int(1),isemailed int(1),edited int(1),editedbystaffid int,"
     "editeddateline int,creator int,hasdraft int(1),hasbilling int(1),isphonecall int(1),isescalated int(1),"
     "phoneno varchar,wantatt int(1))"},
    {"ticketposts",
     "CREATE TABLE ticketposts (ticketid int,ticketpostid int PRIMARY KEY,dateline int,displaydate varchar,"
     "fullname varchar,email varchar,hasattachments int(1),edited int(1),editedbystaffid int,editeddateline int,"
     "creator int,isemailed int(1),staffid int,contents mediumtext)"},
    {"notes",
     "CREATE TABLE notes (ticketid int,ticketnoteid int PRIMARY KEY,dateline int,fullname varchar,contents text,"
     "type varchar)"},
    {"billing",
     "CREATE TABLE billing (ticketid int,timetrackid int,dateline int,creatorname varchar,timespent int,"
     "timebillable int,notes text)"},
    {"replies", "CREATE TABLE replies (ticketid int PRIMARY KEY,contents text,filename varchar,hw_filename varchar)"},
    {"newnotes", "CREATE TABLE newnotes (ticketid int PRIMARY KEY,contents text,type int(1))"},
    {"billable",
     "CREATE TABLE billable (ticketid int,billingid int,workerid int,timespent int,timebillable int,notes text,"
     "PRIMARY KEY (ticketid, billingid))"},
    {"propchanges", "CREATE TABLE propchanges (ticketid int,data int,type int(1),PRIMARY KEY (ticketid, type))"},
    {"forward", "CREATE TABLE forward (ticketid int PRIMARY KEY,fwdto mediumtext,contents text,quote int(1))"},
    {"deletes", "CREATE TABLE deletes (ticketid int PRIMARY KEY)"},
};

class SchemaTest : public StoreTest {};

// sqlite_master keeps each table's CREATE statement as written, so the map comparison catches any
// change to a column's name, type, order or key. The index count leaves out the automatic indexes
// behind PRIMARY KEY, whose sql is NULL, so it counts only indexes created explicitly.
TEST_F(SchemaTest, NewDatabaseHoldsExactlyTheTenTables) {
    std::map<std::string, std::string> tables;
    SQLiteStatement statement;
    ASSERT_EQ(db_.Prepare(u"SELECT name, sql FROM sqlite_master WHERE type='table'", statement), 0);
    bool failed = false;
    while (statement.Step(failed)) tables[ToUtf8(statement.ColumnText(0))] = ToUtf8(statement.ColumnText(1));
    EXPECT_FALSE(failed);
    EXPECT_EQ(tables, kExpectedTables);
    EXPECT_EQ(QueryNumber(db_, u"SELECT count(*) FROM sqlite_master WHERE type='index' AND sql IS NOT NULL"), 0);
}

// Preparing SELECT * is enough to learn the column count. Positions 8 and 35 (the last) tie the
// table's column-name list to the order of the CREATE statement.
TEST_F(SchemaTest, SelectAllOnTicketsGivesTheColumnsInOrder) {
    SQLiteStatement statement;
    ASSERT_EQ(db_.Prepare(u"SELECT * FROM tickets", statement), 0);
    ASSERT_EQ(statement.ColumnCount(), kTicketColumnCount);
    const TableInfo& tickets = *FindTable(TABLE_TICKETS);
    EXPECT_EQ(std::u16string(tickets.columns[8]), u"ownerstaffid");
    EXPECT_EQ(std::u16string(tickets.columns[35]), u"wantatt");
}

// TableOf gives the name and key column for numbers 0 to 9 and returns false outside that range;
// FindTable returns null for the same numbers. The key given for billable is billingid and for
// propchanges is type, each one column of a two-column primary key.
TEST(TableNumbersTest, NameAndKeyColumnOfEveryNumber) {
    const std::map<int, std::pair<std::u16string, std::u16string>> expected = {
        {0, {u"tickets", u"ticketid"}},     {1, {u"ticketposts", u"ticketpostid"}}, {2, {u"notes", u"ticketnoteid"}},
        {3, {u"billing", u"timetrackid"}},  {4, {u"replies", u"ticketid"}},         {5, {u"newnotes", u"ticketid"}},
        {6, {u"billable", u"billingid"}},   {7, {u"propchanges", u"type"}},         {8, {u"forward", u"ticketid"}},
        {9, {u"deletes", u"ticketid"}}};
    for (const auto& [number, names] : expected) {
        const char16_t* name = nullptr;
        const char16_t* key = nullptr;
        ASSERT_TRUE(TableOf(number, name, key)) << number;
        EXPECT_EQ(name, names.first);
        EXPECT_EQ(key, names.second);
    }
    for (int invalid : {-1, 10, 1000}) {
        const char16_t* name = nullptr;
        const char16_t* key = nullptr;
        EXPECT_FALSE(TableOf(invalid, name, key)) << invalid;
        EXPECT_EQ(FindTable(invalid), nullptr);
    }
}

// A new record holds -1 in the id fields that are not yet known, 0 in duetime, 2 in creator, and
// false in the flags.
TEST(TicketRecordTest, FreshValues) {
    const TicketRecord r;
    EXPECT_EQ(r.ticketid, -1);
    EXPECT_TRUE(r.ticketdisplayid.IsEmpty());
    EXPECT_EQ(r.departmentid, -1);
    EXPECT_EQ(r.ownerstaffid, -1);
    EXPECT_EQ(r.slaplanid, -1);
    EXPECT_EQ(r.editedbystaffid, -1);
    EXPECT_EQ(r.duetime, 0);
    EXPECT_EQ(r.creator, 2);
    EXPECT_FALSE(r.isnew);
    EXPECT_FALSE(r.wantatt);
}

class TicketQueriesTest : public StoreTest {
protected:
    // The SQL doubles each apostrophe, so single ones are stored; the load tests expect them back.
    // Ticket 13 stores 2 in wantatt for the flag test.
    void SetUp() override {
        StoreTest::SetUp();
        // every column distinct so a shifted column shows
        ASSERT_TRUE(db_.Exec(
            u"INSERT INTO tickets VALUES(12,'ABC-''12',1,3,4,5,6,7,8,'Ann O''Neil','ann@x','Bob','It''s broken',"
            u"1000,'1 Jan',1001,1002,9,10,1003,11,'10.0.0.1',13,1,0,1,0,14,1004,1,0,1,0,1,'555',1);"
            u"INSERT INTO tickets VALUES(13,'ABC-13',0,3,4,5,6,7,0,'','','','',0,'',0,0,0,0,0,0,'',0,0,0,0,0,0,0,"
            u"0,0,0,0,0,'',2)"));
    }
};

// The int(1) columns come back as bools, true for 1 and false for 0. Every other field must equal
// the value inserted at its own position.
TEST_F(TicketQueriesTest, LoadTicketReadsEveryColumnInPlace) {
    TicketRecord r;
    ASSERT_TRUE(LoadTicket(db_, 12, r));
    EXPECT_EQ(r.ticketid, 12);
    EXPECT_EQ(r.ticketdisplayid, u"ABC-'12");
    EXPECT_TRUE(r.isnew);
    EXPECT_EQ(r.departmentid, 3);
    EXPECT_EQ(r.ticketstatusid, 4);
    EXPECT_EQ(r.priorityid, 5);
    EXPECT_EQ(r.emailqueueid, 6);
    EXPECT_EQ(r.userid, 7);
    EXPECT_EQ(r.ownerstaffid, 8);
    EXPECT_EQ(r.fullname, u"Ann O'Neil");
    EXPECT_EQ(r.email, u"ann@x");
    EXPECT_EQ(r.lastreplier, u"Bob");
    EXPECT_EQ(r.subject, u"It's broken");
    EXPECT_EQ(r.dateline, 1000);
    EXPECT_EQ(r.displaydate, u"1 Jan");
    EXPECT_EQ(r.lastactivity, 1001);
    EXPECT_EQ(r.laststaffreplytime, 1002);
    EXPECT_EQ(r.slaplanid, 9);
    EXPECT_EQ(r.ticketslaplanid, 10);
    EXPECT_EQ(r.duetime, 1003);
    EXPECT_EQ(r.totalreplies, 11);
    EXPECT_EQ(r.ipaddress, u"10.0.0.1");
    EXPECT_EQ(r.flagtype, 13);
    EXPECT_TRUE(r.hasnotes);
    EXPECT_FALSE(r.hasattachments);
    EXPECT_TRUE(r.isemailed);
    EXPECT_FALSE(r.edited);
    EXPECT_EQ(r.editedbystaffid, 14);
    EXPECT_EQ(r.editeddateline, 1004);
    EXPECT_EQ(r.creator, 1);
    EXPECT_FALSE(r.hasdraft);
    EXPECT_TRUE(r.hasbilling);
    EXPECT_FALSE(r.isphonecall);
    EXPECT_TRUE(r.isescalated);
    EXPECT_EQ(r.phoneno, u"555");
    EXPECT_TRUE(r.wantatt);
}

// A flag column holding 2 reads as false, so only exactly 1 counts as set.
TEST_F(TicketQueriesTest, FlagsAreTrueOnlyForOne) {
    TicketRecord r;
    ASSERT_TRUE(LoadTicket(db_, 13, r));
    EXPECT_FALSE(r.wantatt);  // stored 2
}

// A failed lookup resets the record to its new-record values rather than leaving ticket 12's data
// in it.
TEST_F(TicketQueriesTest, MissingTicketGivesFalseAndAFreshRecord) {
    TicketRecord r;
    ASSERT_TRUE(LoadTicket(db_, 12, r));
    EXPECT_FALSE(LoadTicket(db_, 99, r));
    EXPECT_EQ(r.ticketid, -1);
    EXPECT_TRUE(r.subject.IsEmpty());
}

// The typed text is compared as a value and case-sensitively. Text shaped like SQL finds nothing
// and runs nothing, as the final count of two tickets shows, and empty text finds nothing.
TEST_F(TicketQueriesTest, FindByDisplayIdTakesAnyTypedText) {
    struct Case {
        const char16_t* typed;
        std::int32_t found;  // -1: not found
    };
    const Case cases[] = {
        {u"ABC-'12", 12},
        {u"ABC-13", 13},
        {u"abc-13", -1},  // exact text only
        {u"' OR '1'='1", -1},
        {u"ABC-13'; DELETE FROM tickets; --", -1},
        {u"", -1},
    };
    for (const Case& c : cases) {
        TicketRecord r;
        EXPECT_EQ(LoadTicketByDisplayId(db_, c.typed, r), c.found >= 0) << ToUtf8(c.typed);
        EXPECT_EQ(r.ticketid, c.found) << ToUtf8(c.typed);
    }
    EXPECT_EQ(Count(u"tickets"), 2);
}

// LoadTicketByColumn takes the value, the column's number and its name. A name that is an
// expression rather than that column is refused, and so is number 36, one past the last column. A
// matching pair such as 11 and lastreplier loads ticket 12 from 'Bob'.
TEST_F(TicketQueriesTest, LoadByColumnRefusesNamesThatAreNoColumns) {
    TicketRecord r;
    EXPECT_FALSE(LoadTicketByColumn(db_, u"12", 0, u"ticketid=ticketid OR ticketid", r));
    EXPECT_FALSE(LoadTicketByColumn(db_, u"12", 36, u"ticketid", r));
    EXPECT_TRUE(LoadTicketByColumn(db_, u"Bob", 11, u"lastreplier", r));
    EXPECT_EQ(r.ticketid, 12);
}

// StoreChange with a tagDELETE adds that id to deletes, and ReadDeletionMarks collects every
// marked id. Once the table is dropped, the read must return false rather than succeed with no
// marks.
TEST_F(TicketQueriesTest, DeletionMarksAreReadOnceForAListing) {
    for (std::int32_t id : {12, 40, 7}) ASSERT_TRUE(StoreChange(tagDELETE{id}, db_));
    std::unordered_set<std::int32_t> marks;
    ASSERT_TRUE(ReadDeletionMarks(db_, marks));
    EXPECT_EQ(marks, (std::unordered_set<std::int32_t>{7, 12, 40}));
    ASSERT_TRUE(db_.Exec(u"DROP TABLE deletes"));
    EXPECT_FALSE(ReadDeletionMarks(db_, marks)) << "a listing must not go on without its marks";
}

TEST_F(TicketQueriesTest, AttachmentWishIsSetAndClearedForOneTicketOnly) {
    struct Step {
        std::int32_t ticketid;
        bool wanted;
        bool expected12, expected13;
    } steps[] = {{12, true, true, false}, {13, true, true, true}, {12, false, false, true}, {99, true, false, true}};
    // Each step sets or clears the wish for one ticket and then reloads both tickets; the expected
    // pair shows the other ticket is untouched. Ticket 99 does not exist, so setting its wish
    // changes nothing, yet the call still returns true.
    for (const Step& s : steps) {
        ASSERT_TRUE(SetAttachmentWish(db_, s.ticketid, s.wanted));
        TicketRecord r12, r13;
        ASSERT_TRUE(LoadTicket(db_, 12, r12));
        ASSERT_TRUE(LoadTicket(db_, 13, r13));
        EXPECT_EQ(r12.wantatt, s.expected12) << s.ticketid;
        EXPECT_EQ(r13.wantatt, s.expected13) << s.ticketid;
    }
}

// DisplayIdOf returns true even for a missing ticket and then leaves its output as it was, which
// the "unchanged" preset shows.
TEST_F(TicketQueriesTest, DeletionMarkAndDisplayId) {
    EXPECT_FALSE(IsMarkedForDeletion(db_, 12));
    tagDELETE mark;
    mark.ticketid = 12;
    ASSERT_TRUE(StoreChange(mark, db_));
    EXPECT_TRUE(IsMarkedForDeletion(db_, 12));
    EXPECT_FALSE(IsMarkedForDeletion(db_, 13));

    String displayId = u"unchanged";
    EXPECT_TRUE(DisplayIdOf(db_, 12, displayId));
    EXPECT_EQ(displayId, u"ABC-'12");
    displayId = u"unchanged";
    EXPECT_TRUE(DisplayIdOf(db_, 99, displayId));
    EXPECT_EQ(displayId, u"unchanged");
}

// ClearDownloadedTables empties tickets, ticketposts, notes and billing but leaves replies, so the
// reply StoreChange saved is still there.
TEST_F(TicketQueriesTest, ClearingDownloadedTablesKeepsPendingChanges) {
    ASSERT_TRUE(db_.Exec(u"INSERT INTO ticketposts (ticketid, ticketpostid) VALUES(12, 1);"
                         u"INSERT INTO notes (ticketid, ticketnoteid) VALUES(12, 1);"
                         u"INSERT INTO billing (ticketid, timetrackid) VALUES(12, 1)"));
    tagREPLY reply;
    reply.ticketid = 12;
    reply.contents = u"pending";
    ASSERT_TRUE(StoreChange(reply, db_));
    EXPECT_TRUE(ClearDownloadedTables(db_));
    for (const char16_t* table : {u"tickets", u"ticketposts", u"notes", u"billing"}) EXPECT_EQ(Count(table), 0);
    EXPECT_EQ(Count(u"replies"), 1);
}

}  // namespace
}  // namespace dvx::test
