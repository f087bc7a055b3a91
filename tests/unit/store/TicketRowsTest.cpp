/*
 * Tests the readers that turn a ticket's stored rows into structures. The posts page, notes and
 * billing readers filter by ticket id, the typed-id lookup finds one ticket, and a listing path
 * reads a few tickets fields as UTF-8 views and numbers by column position beside the full UTF-16
 * record. The seeded rows interleave two tickets, so both the filtering and the table order are
 * checked. The texts carry a doubled quote, a line break, non-ASCII text and a character outside
 * the basic plane. A ticket with no rows reads as success with empty output, while a dropped table
 * makes its reader return false.
 */
#include <gtest/gtest.h>

#include "Printers.h"
#include "StoreFixture.h"
#include "store/PostPages.h"
#include "store/TicketQueries.h"

namespace dvx::test {
namespace {

using namespace DorvexMobile;

// Two tickets whose rows are interleaved, as a download writes them; texts with quotes, line
// breaks and a character outside the basic plane, and a NULL where the server sent nothing.
class TicketRowsTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        // Ticket 12's posts come as 900 then 50, so any ordering by post id would swap them, and
        // ticket 13's row sits between them to be filtered out. O''Neil is SQL quoting and reads
        // back with one quote. The first billing row has NULL notes.
        ASSERT_TRUE(db_.Exec(
            u"INSERT INTO ticketposts VALUES(12,900,1700000000,'d1','Ann O''Neil','ann@x',1,0,0,0,1,1,0,'first\nline');"
            u"INSERT INTO ticketposts VALUES(13,901,1700000100,'d2','Bob','bob@x',0,0,0,0,2,0,5,'other ticket');"
            u"INSERT INTO ticketposts VALUES(12,50,1700000200,'d3','Cy','cy@x',0,1,7,1700000300,2,0,7,'second \U0001F600');"
            u"INSERT INTO notes VALUES(13,1,1700000000,'Bob','not this one','ticket');"
            u"INSERT INTO notes VALUES(12,2,1700000050,'Cy','a note','user');"
            u"INSERT INTO billing VALUES(12,30,1700000060,'Cy',90,60,NULL);"
            u"INSERT INTO billing VALUES(12,31,1700000070,'Ann',15,0,'on site');"));
    }
};

TEST_F(TicketRowsTest, EachReaderGivesTheTicketsRowsInTableOrderWithEveryField) {
    std::vector<tagTICKETPOST> posts;
    ASSERT_TRUE(ReadTicketPostPage(db_, 12, 1, 100, posts));
    ASSERT_EQ(posts.size(), 2u);
    // Table order, not post id order: the download's order is the conversation's.
    EXPECT_EQ(posts[0].ticketpostid, 900);
    EXPECT_EQ(posts[0].fullname, u"Ann O'Neil");
    EXPECT_EQ(posts[0].contents, u"first\nline");
    EXPECT_TRUE(posts[0].hasattachments);
    EXPECT_TRUE(posts[0].isemailed);
    EXPECT_EQ(posts[0].creator, 1);
    EXPECT_EQ(posts[1].ticketpostid, 50);
    EXPECT_EQ(posts[1].dateline, 1700000200);
    EXPECT_TRUE(posts[1].edited);
    EXPECT_EQ(posts[1].editedbystaffid, 7);
    EXPECT_EQ(posts[1].editeddateline, 1700000300);
    EXPECT_EQ(posts[1].staffid, 7);
    EXPECT_EQ(posts[1].contents, u"second \U0001F600");

    std::vector<tagNOTE> notes;
    ASSERT_TRUE(ReadTicketNotes(db_, 12, notes));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].ticketnoteid, 2);
    EXPECT_EQ(notes[0].fullname, u"Cy");
    EXPECT_EQ(notes[0].contents, u"a note");
    EXPECT_EQ(notes[0].typeName, u"user");
    // The note stored with type 'user' keeps that text in typeName and maps to kOtherNote.
    EXPECT_EQ(notes[0].type, kOtherNote);

    std::vector<tagTIMETRACK> billing;
    ASSERT_TRUE(ReadTicketBilling(db_, 12, billing));
    ASSERT_EQ(billing.size(), 2u);
    EXPECT_EQ(billing[0].timetrackid, 30);
    EXPECT_EQ(billing[0].timespent, 90);
    EXPECT_EQ(billing[0].timebillable, 60);
    EXPECT_EQ(billing[0].notes, u"");  // NULL reads as empty
    EXPECT_EQ(billing[1].creatorname, u"Ann");
    EXPECT_EQ(billing[1].timebillable, 0);
    EXPECT_EQ(billing[1].notes, u"on site");
}

TEST_F(TicketRowsTest, ATicketWithoutRowsGivesNoneAndAMissingTableFails) {
    std::vector<tagTICKETPOST> posts;
    std::vector<tagNOTE> notes;
    std::vector<tagTIMETRACK> billing;
    // Ticket 99 has no rows: each reader still returns true and leaves its vector empty.
    EXPECT_TRUE(ReadTicketPostPage(db_, 99, 1, 100, posts));
    EXPECT_TRUE(ReadTicketNotes(db_, 99, notes));
    EXPECT_TRUE(ReadTicketBilling(db_, 99, billing));
    EXPECT_TRUE(posts.empty() && notes.empty() && billing.empty());

    struct Case {
        const char16_t* table;
        bool (*read)(SQLite&);
    };
    // Each case reads ticket 12 through one reader. The lambdas capture nothing, so they convert
    // to the plain function pointer the struct holds.
    const Case cases[] = {
        {u"ticketposts", [](SQLite& db) { std::vector<tagTICKETPOST> rows; return ReadTicketPostPage(db, 12, 1, 100, rows); }},
        {u"notes", [](SQLite& db) { std::vector<tagNOTE> rows; return ReadTicketNotes(db, 12, rows); }},
        {u"billing", [](SQLite& db) { std::vector<tagTIMETRACK> rows; return ReadTicketBilling(db, 12, rows); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.table));
        EXPECT_TRUE(c.read(db_));
        // The read just before succeeded, so the false result after the drop comes from the
        // missing table alone. Later cases run with the earlier tables already gone.
        ASSERT_TRUE(db_.Exec(std::u16string(u"DROP TABLE ").append(c.table).c_str()));
        EXPECT_FALSE(c.read(db_));
    }
}

// A printed listing reads its fields straight from SQLite's UTF-8, and the numbers it goes by
// alone; they must be what the full record holds, whatever the texts.
TEST_F(StoreTest, TheListedFieldsAreTheRecordsFieldsAsUtf8) {
    // Ticket 7 has a subject in three scripts plus a character that is four bytes in UTF-8 and a
    // surrogate pair in UTF-16. Ticket 8 has NULL texts and negative numbers. Ticket 9 leaves its
    // numbers to the column defaults, with an empty display id and a tab and newline in its
    // subject.
    ASSERT_TRUE(db_.Exec(
        u"INSERT INTO tickets (ticketid, ticketdisplayid, departmentid, ticketstatusid, priorityid, ownerstaffid, "
        u"subject, dateline, lastactivity, duetime) VALUES (7, 'ABC-7', 6, 3, 2, 0, "
        u"'Caf\u00e9 \u6253\u5370\u6a5f \U0001F600', 1600000000, 1700000000, 1800000000);"
        u"INSERT INTO tickets (ticketid, ticketdisplayid, departmentid, ticketstatusid, priorityid, ownerstaffid, "
        u"subject, dateline, lastactivity, duetime) VALUES (8, NULL, -1, -1, 4, 5, NULL, 0, 0, -1);"
        u"INSERT INTO tickets (ticketid, ticketdisplayid, subject) VALUES (9, '', 'tab\there\nand there')"));
    SQLiteStatement statement;
    ASSERT_EQ(db_.Prepare(u"SELECT * FROM tickets ORDER BY ticketid", statement), 0);
    bool failed = false;
    int rows = 0;
    while (statement.NextRow(failed)) {
        ++rows;
        DorvexMobile::TicketRecord record;
        DorvexMobile::TicketListFields fields;
        // The listing fields are read first, as views into the row's UTF-8 text.
        DorvexMobile::ReadTicketListFields(statement, fields);
        // Copied first: reading the row as UTF-16 converts the values the views point into.
        const std::string displayId(fields.ticketdisplayid), subject(fields.subject);
        DorvexMobile::ReadTicketRow(statement, record);
        SCOPED_TRACE(record.ticketid);
        // What a listing reads alone, by position.
        const std::pair<const char16_t*, std::int32_t> numbers[] = {
            {u"ticketid", record.ticketid}, {u"departmentid", record.departmentid},
            {u"dateline", record.dateline}, {u"lastactivity", record.lastactivity},
            {u"duetime", record.duetime},   {u"priorityid", record.priorityid},
        };
        for (const auto& [column, value] : numbers) {
            // TicketColumnPosition gives a column's index in SELECT *, and the number read at that
            // index must match the record's field of the same name.
            EXPECT_EQ(statement.ColumnNumber(DorvexMobile::TicketColumnPosition(column)), value) << ToUtf8(column);
        }
        EXPECT_EQ(displayId, record.ticketdisplayid.ToUtf8());
        EXPECT_EQ(fields.ticketstatusid, record.ticketstatusid);
        EXPECT_EQ(fields.priorityid, record.priorityid);
        EXPECT_EQ(fields.ownerstaffid, record.ownerstaffid);
        EXPECT_EQ(subject, record.subject.ToUtf8());
        if (record.ticketid == 7) {
            EXPECT_EQ(displayId, "ABC-7");
            EXPECT_EQ(subject, ToUtf8(u"Caf\u00e9 \u6253\u5370\u6a5f \U0001F600"));
        }
    }
    EXPECT_FALSE(failed);
    EXPECT_EQ(rows, 3);
    // A name that is not exactly a known column gives -1, even when it begins with one.
    EXPECT_EQ(DorvexMobile::TicketColumnPosition(u"ticketid; DROP TABLE tickets"), -1);
}

}  // namespace
}  // namespace dvx::test

namespace dvx::test {
namespace {

// Find Ticket takes an id as people type or paste it; stored ids may mix cases.
TEST_F(StoreTest, FindTicketByTypedIdIgnoresSurroundingSpaceAndLetterCase) {
    // 'Abc-103' stands alone, while 'abc-104' and 'ABC-104' differ only in letter case.
    ASSERT_TRUE(db_.Exec(u"INSERT INTO tickets (ticketid, ticketdisplayid) VALUES (1, 'Abc-103');"
                         u"INSERT INTO tickets (ticketid, ticketdisplayid) VALUES (2, 'abc-104');"
                         u"INSERT INTO tickets (ticketid, ticketdisplayid) VALUES (3, 'ABC-104');"));
    const struct {
        const char16_t* typed;
        std::int32_t ticketid;  // -1: not found
    } cases[] = {
        {u"Abc-103", 1}, {u"  abc-103\t", 1}, {u"ABC-103\n", 1},
        {u"ABC-104", 3},  // the exact id wins over one differing in case
        {u"abc-104", 2}, {u"Abc-104", 2},
        {u"abc-10", -1}, {u"", -1},         {u"   ", -1},
    };
    // Surrounding spaces, tabs and newlines are ignored. 'Abc-104' matches neither stored id
    // exactly and finds ticket 2. A prefix, an empty string and blanks find nothing and leave
    // ticketid at -1.
    for (const auto& c : cases) {
        DorvexMobile::TicketRecord record;
        // The return value must be true exactly when a ticket is expected.
        EXPECT_EQ(DorvexMobile::FindTicketByTypedId(db_, c.typed, record), c.ticketid > 0)
            << String(c.typed).ToUtf8();
        EXPECT_EQ(record.ticketid, c.ticketid) << String(c.typed).ToUtf8();
    }
}

}  // namespace
}  // namespace dvx::test
