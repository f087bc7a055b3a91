/*
 * Checks SQLScheduler, which inserts rows into a table chosen by number within a transaction the
 * caller holds. A row the database refuses, whose number text does not parse or whose value count
 * is wrong is skipped and described in LastProblem, while the rest go in and counters track
 * written, skipped and conflicting rows. No transaction, or a table that cannot be written, fails
 * the whole scheduler instead. ReadNumber, which parses number texts the way SQL reads unquoted
 * literals, is checked on its own.
 */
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
    // observer_ opens a second connection on the same database file, so it sees only committed
    // rows.
    void SetUp() override {
        StoreTest::SetUp();
        ASSERT_TRUE(observer_.Open(path_));
    }
    std::int64_t Committed(const char16_t* table) { return CountRows(observer_, table); }
    SQLite observer_;
};

// A number text is read as SQL reads it written unquoted; a text no literal can be leaves its row
// out, and the problem names the value.
TEST(NumberTextTest, IsReadAsSqlReadsTheLiteral) {
    // Hex texts are read as 64-bit two's complement, so sixteen F digits give -1, leading zeros
    // are not counted, and a seventeenth significant digit is Invalid; a decimal one beyond the
    // int64 maximum becomes Real with its text kept, while the int64 minimum stays Integer.
    // Surrounding whitespace is ignored.
    struct Case {
        const char* text;
        NumberForm form;
        std::int64_t integer;  // Integer
        const char* literal;   // Real
    } cases[] = {
        {"42", NumberForm::Integer, 42, ""},
        {" -7 ", NumberForm::Integer, -7, ""},
        {"+3", NumberForm::Integer, 3, ""},
        {"-9223372036854775808", NumberForm::Integer, INT64_MIN, ""},
        {"0x1f", NumberForm::Integer, 31, ""},
        {"-0X10", NumberForm::Integer, -16, ""},
        {"0xFFFFFFFFFFFFFFFF", NumberForm::Integer, -1, ""},
        {"0x0000000000000000001", NumberForm::Integer, 1, ""},  // leading zeros do not count
        {"1.5", NumberForm::Real, 0, "1.5"},
        {" -1.5\t", NumberForm::Real, 0, "-1.5"},
        {".5", NumberForm::Real, 0, ".5"},
        {"5.", NumberForm::Real, 0, "5."},
        {"1e10", NumberForm::Real, 0, "1e10"},
        {"2E-3", NumberForm::Real, 0, "2E-3"},
        {"9223372036854775808", NumberForm::Real, 0, "9223372036854775808"},
        {"", NumberForm::Invalid, 0, ""},
        {"   ", NumberForm::Invalid, 0, ""},
        {"-", NumberForm::Invalid, 0, ""},
        {".", NumberForm::Invalid, 0, ""},
        {"1e", NumberForm::Invalid, 0, ""},
        {"1e+", NumberForm::Invalid, 0, ""},
        {"1,5", NumberForm::Invalid, 0, ""},
        {"--1", NumberForm::Invalid, 0, ""},
        {"0x", NumberForm::Invalid, 0, ""},
        {"0x1G", NumberForm::Invalid, 0, ""},
        {"0x10000000000000000", NumberForm::Invalid, 0, ""},   // 17 digits
        {"-0x8000000000000000", NumberForm::Invalid, 0, ""},  // SQL refuses its negation
        {"1; DROP TABLE notes", NumberForm::Invalid, 0, ""},
    };
    for (const Case& c : cases) {
        std::int64_t integer = 0;
        std::string_view literal;
        // For a Real the returned literal is the trimmed text, e.g. "-1.5" from " -1.5\t".
        EXPECT_EQ(ReadNumber(std::string_view(c.text), integer, literal), c.form) << c.text;
        if (c.form == NumberForm::Integer) {
            EXPECT_EQ(integer, c.integer) << c.text;
        } else if (c.form == NumberForm::Real) {
            EXPECT_EQ(literal, c.literal) << c.text;
        }
        // The UTF-16 form reads alike.
        std::u16string wide(c.text, c.text + std::char_traits<char>::length(c.text));
        std::u16string_view wideLiteral;
        std::int64_t wideInteger = 0;
        EXPECT_EQ(ReadNumber(std::u16string_view(wide), wideInteger, wideLiteral), c.form) << c.text;
        if (c.form == NumberForm::Integer) {
            EXPECT_EQ(wideInteger, c.integer) << c.text;
        }
    }
}

TEST_F(SQLSchedulerTest, ARowThatFailsIsSkippedAloneAndItsNeighboursKept) {
    SQLiteTransaction transaction(db_);
    ASSERT_TRUE(transaction.Active());
    SQLScheduler scheduler(db_);
    // Builds a notes row of six values with the given ticketid and ticketnoteid; the other four
    // are fixed.
    const auto note = [](SQLValue ticketid, SQLValue noteid) {
        return std::vector<SQLValue>{ticketid, noteid, SQLValue::Integer(0), SQLValue::Text(u"a"), SQLValue::Text(u"b"),
                                     SQLValue::Text(u"c")};
    };
    EXPECT_TRUE(scheduler.AddRow(TABLE_NOTES, note(SQLValue::Integer(1), SQLValue::Integer(100))));

    struct Case {
        const char* what;
        std::vector<SQLValue> row;
        RowProblem::Kind kind;
        std::size_t column;
    } skipped[] = {
        {"duplicate ticketnoteid", note(SQLValue::Integer(2), SQLValue::Integer(100)), RowProblem::Kind::Refused, 0},
        {"a number that is no number", note(SQLValue::Integer(3), SQLValue::Number(u"1; DROP TABLE notes")),
         RowProblem::Kind::NotANumber, 1},
        {"an empty number", note(SQLValue::Number(std::string_view()), SQLValue::Integer(5)),
         RowProblem::Kind::NotANumber, 0},
        {"too few values", {SQLValue::Integer(1), SQLValue::Integer(6)}, RowProblem::Kind::WrongCount, 0},
    };
    for (const Case& c : skipped) {
        EXPECT_FALSE(scheduler.AddRow(TABLE_NOTES, c.row)) << c.what;
        // A skipped row leaves Failed() false, so the scheduler keeps accepting rows.
        EXPECT_FALSE(scheduler.Failed()) << c.what;
        EXPECT_EQ(scheduler.LastProblem().kind, c.kind) << c.what;
        EXPECT_EQ(scheduler.LastProblem().column, c.column) << c.what;
    }
    // After the short row, LastProblem().values holds how many values that row had, 2.
    EXPECT_EQ(scheduler.LastProblem().values, 2u) << "too few values";
    // " 4 " is read as integer 4, and the apostrophe and UTF-8 text are stored exactly as given.
    EXPECT_TRUE(scheduler.AddRow(TABLE_NOTES, {SQLValue::Number(std::string_view(" 4 ")), SQLValue::Number(u"101"),
                                               SQLValue::Integer(0), SQLValue::Text(std::string_view("O'Neil \xc3\xa9")),
                                               SQLValue::Text(u"b"), SQLValue::Text(u"c")}));
    EXPECT_TRUE(scheduler.AddRow(TABLE_NOTES, note(SQLValue::Number(std::string_view("7")), SQLValue::Number(u"1.5"))));
    EXPECT_FALSE(scheduler.AddRow(10, {SQLValue::Integer(1)}));
    // Three rows went in (tickets 1, 4 and 7); the four cases above make RowsSkipped 4, leaving
    // the table 10 call out of that count, and only the duplicate counts as conflicting.
    EXPECT_EQ(scheduler.RowsWritten(), 3u);
    EXPECT_EQ(scheduler.RowsSkipped(), 4u);
    EXPECT_EQ(scheduler.RowsConflicting(), 1u);
    ASSERT_TRUE(transaction.Commit());
    EXPECT_EQ(QueryText(observer_, u"SELECT group_concat(ticketid||':'||fullname) FROM notes"), "1:a,4:O'Neil \xc3\xa9,7:a");
    // The note id "1.5" is stored as a real, as ReadNumber classed it.
    EXPECT_EQ(QueryText(observer_, u"SELECT typeof(ticketnoteid)||' '||ticketnoteid FROM notes WHERE ticketid=7"),
              "real 1.5");
}

// A refused row carries the database's own result code and message.
TEST_F(SQLSchedulerTest, ARefusedRowSaysWhatTheDatabaseSaid) {
    SQLiteTransaction transaction(db_);
    SQLScheduler scheduler(db_);
    ASSERT_TRUE(scheduler.AddRow(TABLE_DELETES, {SQLValue::Integer(1)}));
    EXPECT_FALSE(scheduler.AddRow(TABLE_DELETES, {SQLValue::Integer(1)}));
    EXPECT_EQ(scheduler.LastProblem().kind, RowProblem::Kind::Refused);
    EXPECT_EQ(scheduler.LastProblem().code, SQLITE_CONSTRAINT);
    EXPECT_EQ(scheduler.LastProblem().text.ToUtf8(), "UNIQUE constraint failed: deletes.ticketid");
}

TEST_F(SQLSchedulerTest, OnlyTheCallersTransactionCommits) {
    // The scheduler never commits on its own: while the transaction is open the observer counts
    // none, and without Commit the rows are gone once the transaction ends; with Commit all four
    // appear.
    for (const bool commit : {false, true}) {
        {
            SQLiteTransaction transaction(db_);
            SQLScheduler scheduler(db_);
            for (int id = 1; id <= 4; ++id) ASSERT_TRUE(scheduler.AddRow(TABLE_DELETES, {SQLValue::Integer(id)}));
            EXPECT_TRUE(db_.InTransaction());
            EXPECT_EQ(Committed(u"deletes"), 0);
            if (commit) {
                ASSERT_TRUE(transaction.Commit());
            }
        }
        EXPECT_EQ(Committed(u"deletes"), commit ? 4 : 0);
    }
}

// Rows written one commit each could not be taken back by a cancel: none is written.
TEST_F(SQLSchedulerTest, OutsideATransactionNoRowIsWritten) {
    // With no open transaction the first row fails the whole scheduler with SQLITE_MISUSE, and no
    // row is written.
    SQLScheduler scheduler(db_);
    EXPECT_FALSE(scheduler.AddRow(TABLE_DELETES, {SQLValue::Integer(1)}));
    EXPECT_TRUE(scheduler.Failed());
    EXPECT_EQ(scheduler.FailureCode(), SQLITE_MISUSE);
    EXPECT_EQ(Count(u"deletes"), 0);
}

TEST_F(SQLSchedulerTest, MissingTableFailsTheSchedulerInsteadOfSkippingEveryRow) {
    ASSERT_TRUE(db_.Exec(u"DROP TABLE billing"));
    SQLiteTransaction transaction(db_);
    SQLScheduler scheduler(db_);
    EXPECT_FALSE(scheduler.AddRow(TABLE_BILLING, {SQLValue::Integer(1), SQLValue::Integer(2), SQLValue::Integer(3),
                                                  SQLValue::Text(u"a"), SQLValue::Integer(4), SQLValue::Integer(5),
                                                  SQLValue::Text(u"b")}));
    EXPECT_TRUE(scheduler.Failed());
    // Code 1 is SQLite's generic error, and the failure text names the missing table.
    EXPECT_EQ(scheduler.FailureCode(), 1);
    EXPECT_NE(scheduler.FailureText().ToUtf8().find("billing"), std::string::npos);
    // Once failed, the scheduler refuses further rows, even for a table that exists.
    EXPECT_FALSE(scheduler.AddRow(TABLE_DELETES, {SQLValue::Integer(1)}));
}

}  // namespace
}  // namespace dvx::test
