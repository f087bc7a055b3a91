#include <gtest/gtest.h>

#include <string>

#include <sqlite3.h>

#include "Printers.h"
#include "StoreFixture.h"
#include "store/SQLScheduler.h"
#include "store/SQLiteTransaction.h"

namespace dvx::test {
namespace {

using namespace DorvexMobile;

// Rows are visible to other connections only once committed; a second connection tells.
class SQLSchedulerTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        ASSERT_TRUE(observer_.Open(path_));
    }
    std::int64_t Committed(const char16_t* table) { return CountRows(observer_, table); }
    SQLite observer_;
};

TEST(SQLSchedulerCapacityTest, QuarterOfFreeMemoryAtMost102400) {
    EXPECT_EQ(SQLScheduler::CapacityFor(0), 0u);
    EXPECT_EQ(SQLScheduler::CapacityFor(40003), 10000u);
    EXPECT_EQ(SQLScheduler::CapacityFor(409600), 102400u);
    EXPECT_EQ(SQLScheduler::CapacityFor(8ull << 30), 102400u);
}

TEST_F(SQLSchedulerTest, ValuesTextsAreParsedAsSqlWouldReadThem) {
    struct Case {
        const char16_t* values;
        bool written;
        const char* stored;  // notes row as "ticketid|ticketnoteid|fullname|contents|type"
    };
    const Case cases[] = {
        {u"1,10,0,'Ann','it''s','ticketnote'", true, "1|10|Ann|it's|ticketnote"},
        {u" 2 , -11 ,+5, '' , ''''  ,'a,b' ", true, "2|-11||'|a,b"},
        {u"3,12,0,NULL,'x','y'", true, "3|12|<null>|x|y"},
        {u"4,,0,'a','b','c'", false, ""},            // an empty number
        {u"5,abc,0,'a','b','c'", false, ""},         // not a number
        {u"6,13,0,'a','b'", false, ""},              // too few values
        {u"7,14,0,'a','b','c','d'", false, ""},      // too many
        {u"8,15,0,'unterminated,'b','c'", false, ""},
        {u"9,16,0,'a' 'b','c','d'", false, ""},
        {u"10,1.5,0,'a','b','c'", false, ""},
        {u"11,99999999999999999999,0,'a','b','c'", false, ""},
    };
    SQLScheduler scheduler(db_, 102400);
    for (const Case& c : cases) EXPECT_EQ(scheduler.Add(TABLE_NOTES, c.values), c.written) << ToUtf8(c.values);
    ASSERT_TRUE(scheduler.Flush());
    EXPECT_EQ(scheduler.RowsWritten(), 3u);
    EXPECT_EQ(scheduler.RowsSkipped(), 8u);
    for (const Case& c : cases) {
        if (!c.written) continue;
        std::u16string sql =
            u"SELECT ticketid||'|'||ticketnoteid||'|'||coalesce(fullname,'<null>')||'|'||contents||'|'||type FROM notes "
            u"WHERE ticketid=";
        sql += std::u16string(1, c.values[0] == u' ' ? c.values[1] : c.values[0]);
        EXPECT_EQ(QueryText(observer_, sql.c_str()), c.stored) << ToUtf8(c.values);
    }
}

TEST_F(SQLSchedulerTest, ARowThatFailsIsSkippedAloneAndItsNeighboursKept) {
    SQLScheduler scheduler(db_, 102400);
    EXPECT_TRUE(scheduler.AddRow(TABLE_NOTES, {SQLValue::Integer(1), SQLValue::Integer(100), SQLValue::Integer(0),
                                               SQLValue::Text(u"a"), SQLValue::Text(u"b"), SQLValue::Text(u"c")}));
    // duplicate ticketnoteid
    EXPECT_FALSE(scheduler.AddRow(TABLE_NOTES, {SQLValue::Integer(2), SQLValue::Integer(100), SQLValue::Integer(0),
                                                SQLValue::Text(u"a"), SQLValue::Text(u"b"), SQLValue::Text(u"c")}));
    // a number from a document that is no number
    EXPECT_FALSE(scheduler.AddRow(TABLE_NOTES, {SQLValue::Integer(3), SQLValue::Number(u"1; DROP TABLE notes"),
                                                SQLValue::Integer(0), SQLValue::Text(u"a"), SQLValue::Text(u"b"),
                                                SQLValue::Text(u"c")}));
    EXPECT_FALSE(scheduler.AddRow(TABLE_NOTES, {SQLValue::Integer(3), SQLValue::Number(std::string_view()),
                                                SQLValue::Integer(0), SQLValue::Text(u"a"), SQLValue::Text(u"b"),
                                                SQLValue::Text(u"c")}));
    EXPECT_TRUE(scheduler.AddRow(TABLE_NOTES, {SQLValue::Number(std::string_view(" 4 ")), SQLValue::Number(u"101"),
                                               SQLValue::Integer(0), SQLValue::Text(std::string_view("O'Neil \xc3\xa9")),
                                               SQLValue::Text(u"b"), SQLValue::Text(u"c")}));
    EXPECT_FALSE(scheduler.AddRow(10, {SQLValue::Integer(1)}));
    ASSERT_TRUE(scheduler.Flush());
    EXPECT_FALSE(scheduler.Failed());
    EXPECT_EQ(scheduler.RowsWritten(), 2u);
    EXPECT_EQ(scheduler.RowsSkipped(), 3u);
    EXPECT_EQ(QueryText(observer_, u"SELECT group_concat(ticketid||':'||fullname) FROM notes"), "1:a,4:O'Neil \xc3\xa9");
}

TEST_F(SQLSchedulerTest, BatchIsCommittedWhenTheNextRowWouldReachTheCapacity) {
    // "INSERT INTO deletes VALUES (1);" is 31 characters, 62 bytes
    SQLScheduler scheduler(db_, 62 * 3);
    ASSERT_TRUE(scheduler.Add(TABLE_DELETES, u"1"));
    ASSERT_TRUE(scheduler.Add(TABLE_DELETES, u"2"));
    EXPECT_EQ(scheduler.HeldBytes(), 124u);
    EXPECT_EQ(Committed(u"deletes"), 0);
    ASSERT_TRUE(scheduler.Add(TABLE_DELETES, u"3"));  // 186 is not below 186: flush first
    EXPECT_EQ(Committed(u"deletes"), 2);
    EXPECT_EQ(scheduler.HeldBytes(), 62u);
    ASSERT_TRUE(scheduler.Flush());
    EXPECT_EQ(Committed(u"deletes"), 3);
    EXPECT_EQ(scheduler.HeldBytes(), 0u);
}

TEST_F(SQLSchedulerTest, RowLargerThanTheCapacityIsWrittenAtTheNextFlush) {
    SQLScheduler scheduler(db_, 100);
    const std::u16string big = u"1,'" + std::u16string(200, u'x') + u"','',''";
    ASSERT_TRUE(scheduler.Add(TABLE_REPLIES, big));
    EXPECT_EQ(Committed(u"replies"), 0);
    ASSERT_TRUE(scheduler.Add(TABLE_REPLIES, u"2,'','',''"));
    EXPECT_EQ(Committed(u"replies"), 1);
    ASSERT_TRUE(scheduler.Flush());
    EXPECT_EQ(Committed(u"replies"), 2);
}

TEST_F(SQLSchedulerTest, RowsNotFlushedAreDropped) {
    {
        SQLScheduler scheduler(db_, 102400);
        ASSERT_TRUE(scheduler.Add(TABLE_DELETES, u"1"));
    }
    EXPECT_FALSE(db_.InTransaction());
    EXPECT_EQ(Count(u"deletes"), 0);
}

TEST_F(SQLSchedulerTest, InsideTheCallersTransactionOnlyTheCallerCommits) {
    for (const bool commit : {false, true}) {
        {
            SQLiteTransaction transaction(db_);
            SQLScheduler scheduler(db_, 62 * 2);
            for (const char16_t* id : {u"1", u"2", u"3", u"4"}) ASSERT_TRUE(scheduler.Add(TABLE_DELETES, id));
            ASSERT_TRUE(scheduler.Flush());
            EXPECT_TRUE(db_.InTransaction());
            EXPECT_EQ(Committed(u"deletes"), 0);
            if (commit) {
                ASSERT_TRUE(transaction.Commit());
            }
        }
        EXPECT_EQ(Committed(u"deletes"), commit ? 4 : 0);
    }
}

TEST_F(SQLSchedulerTest, MissingTableFailsTheSchedulerInsteadOfSkippingEveryRow) {
    ASSERT_TRUE(db_.Exec(u"DROP TABLE billing"));
    SQLScheduler scheduler(db_, 102400);
    EXPECT_FALSE(scheduler.Add(TABLE_BILLING, u"1,2,3,'a',4,5,'b'"));
    EXPECT_TRUE(scheduler.Failed());
    EXPECT_EQ(scheduler.FailureCode(), 1);
    EXPECT_NE(scheduler.FailureText().ToUtf8().find("billing"), std::string::npos);
    EXPECT_FALSE(scheduler.Add(TABLE_DELETES, u"1"));
    EXPECT_FALSE(scheduler.Flush());
}

TEST_F(SQLSchedulerTest, LockHeldByAnotherWriterFailsTheScheduler) {
    // the other writer keeps the lock longer than this connection waits
    sqlite3_busy_timeout(db_.Handle(), 50);
    SQLiteTransaction other(observer_);
    ASSERT_TRUE(other.Active());
    SQLScheduler scheduler(db_, 102400);
    EXPECT_FALSE(scheduler.Add(TABLE_DELETES, u"1"));
    EXPECT_TRUE(scheduler.Failed());
    EXPECT_EQ(scheduler.FailureCode(), SQLITE_BUSY);
}

}  // namespace
}  // namespace dvx::test
