/*
 * Tests the wrapper around SQLite: opening a connection, running text of several statements
 * through Exec, preparing and stepping one statement, binding values, and scoped transactions.
 * SQLiteLayerTest gives each test a new file in a temporary folder with one table t, keyed by
 * integer a and holding text b. Rows counts the rows of t, so a test can see which statements took
 * effect. CollectingHandler is passed to Exec to capture rows. The parameterised ExecRulesTest
 * fixes when Exec goes on past a failing statement and what it then returns.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <string>
#include <vector>

#include "Printers.h"
#include "StoreFixture.h"
#include "store/SQLiteRowHandler.h"
#include "store/SQLiteTransaction.h"

namespace dvx::test {
namespace {

// Keeps the first column of every row Exec hands it, as UTF-8. A null text is stored as "<null>"
// so that nulls still show in comparisons.
class CollectingHandler final : public SQLiteRowHandler {
public:
    void OnRow(SQLiteStatement& statement) override {
        const char16_t* text = statement.ColumnText(0);
        rows.push_back(text ? ToUtf8(text) : "<null>");
    }
    std::vector<std::string> rows;
};

class SQLiteLayerTest : public ::testing::Test {
protected:
    // Each test opens its own database in dir_, so no state passes between tests. A failed ASSERT
    // here ends SetUp, and gtest then skips the test body.
    void SetUp() override {
        ASSERT_TRUE(db_.Open(PathIn(dir_, "t.db")));
        ASSERT_TRUE(db_.Exec(u"CREATE TABLE t (a int PRIMARY KEY, b text)"));
    }
    std::int64_t Rows() { return QueryNumber(db_, u"SELECT count(*) FROM t"); }

    // dir_ is declared before db_, so it is destroyed after it: the connection closes before the
    // temporary folder is removed.
    TempDir dir_;
    SQLite db_;
};

// A SQLite object that never connected refuses an empty path. Its error accessors report code 0
// and a null text rather than reading a connection that does not exist, and Exec fails.
TEST(SQLiteOpenTest, RefusesEmptyPathAndReportsNothingWithoutConnection) {
    SQLite db;
    EXPECT_FALSE(db.Open(String()));
    EXPECT_FALSE(db.IsOpen());
    EXPECT_EQ(db.ErrorCode(), 0);
    EXPECT_EQ(db.ErrorText(), nullptr);
    EXPECT_FALSE(db.Exec(u"SELECT 1"));
}

TEST(SQLiteOpenTest, NewFileIsUtf16) {
    TempDir dir;
    SQLite db;
    ASSERT_TRUE(db.Open(PathIn(dir, "new.db")));
    ASSERT_TRUE(db.Exec(u"CREATE TABLE x (y text)"));
    EXPECT_EQ(QueryText(db, u"PRAGMA encoding"), "UTF-16le");
}

TEST(SQLiteOpenTest, FileThatIsNoDatabaseFailsWithSqliteReason) {
    TempDir dir;
    {
        // 4096 bytes of 'x' do not start with SQLite's file header, so the open reports
        // SQLITE_NOTADB.
        std::ofstream out(dir / "junk.db");
        out << std::string(4096, 'x');
    }
    SQLite db;
    EXPECT_FALSE(db.Open(PathIn(dir, "junk.db")));
    EXPECT_FALSE(db.IsOpen());
    EXPECT_EQ(db.ErrorCode(), SQLITE_NOTADB);
    ASSERT_NE(db.ErrorText(), nullptr);
    // SqlErrorText joins the numeric code and SQLite's own message in the form shown.
    EXPECT_EQ(SqlErrorText(db).ToUtf8(), "SQL Error #26: 'file is not a database'");
}

TEST(SQLiteOpenTest, MissingFolderFails) {
    TempDir dir;
    SQLite db;
    // SQLite does not create missing folders, so the file cannot be made and the open fails with
    // SQLITE_CANTOPEN.
    EXPECT_FALSE(db.Open(PathIn(dir, "no/such/folder/x.db")));
    EXPECT_EQ(db.ErrorCode(), SQLITE_CANTOPEN);
}

// One Exec call on the empty table t: name labels the case, sql is the text run, and result is the
// value Exec must return.
struct ExecCase {
    const char* name;
    const char16_t* sql;
    bool result;
    std::int64_t rowsAfter;  // rows in t afterwards (t starts empty)
};

class ExecRulesTest : public SQLiteLayerTest, public ::testing::WithParamInterface<ExecCase> {};

// Both the return value and the row count are checked, because the count shows which statements
// ran even when two cases return the same value.
TEST_P(ExecRulesTest, FollowsTheRunRules) {
    const ExecCase& c = GetParam();
    EXPECT_EQ(db_.Exec(c.sql), c.result) << c.name;
    EXPECT_EQ(Rows(), c.rowsAfter) << c.name;
}

// The cases expect these rules. A statement that fails to prepare is skipped, and the run resumes
// after the next semicolon; it makes Exec return false only when nothing ran. A statement that
// fails while stepping, such as a duplicate key, stops the run and gives false. For example,
// "syntax error last after a failure" inserts key 1, fails on the second key 1 and stops there, so
// t holds 1 row and the result is false. Without a semicolon after the bad statement, the insert
// of key 3 is lost with it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExecRulesTest,
    ::testing::Values(
        ExecCase{"two valid statements", u"INSERT INTO t VALUES(1,'a');INSERT INTO t VALUES(2,'b')", true, 2},
        ExecCase{"syntax error first is skipped", u"INSERT INTO t VALUS(1,'a');INSERT INTO t VALUES(2,'b')", true, 1},
        ExecCase{"syntax error last keeps the result before it",
                 u"INSERT INTO t VALUES(1,'a');INSERT INTO t VALUS(2,'b')", true, 1},
        ExecCase{"syntax error last after a failure", u"INSERT INTO t VALUES(1,'a');INSERT INTO t VALUES(1,'a');"
                                                      u"INSERT INTO t VALUS(2,'b')",
                 false, 1},
        ExecCase{"only a syntax error", u"INSERT INTO t VALUS(1,'a')", false, 0},
        ExecCase{"syntax error without a following semicolon ends the run",
                 u"INSERT INTO t VALUES(1,'a');INSERT INTO t VALUS(2,'b') INSERT INTO t VALUES(3,'c')", true, 1},
        ExecCase{"constraint failure stops the run",
                 u"INSERT INTO t VALUES(1,'a');INSERT INTO t VALUES(1,'b');INSERT INTO t VALUES(3,'c')", false, 1},
        ExecCase{"unknown table fails to prepare and is skipped",
                 u"INSERT INTO nowhere VALUES(1);INSERT INTO t VALUES(2,'b')", true, 1},
        ExecCase{"empty text", u"", false, 0},
        ExecCase{"white space only", u"  \n\t ", false, 0},
        ExecCase{"trailing blanks and comment", u"INSERT INTO t VALUES(1,'a');  -- done\n", true, 1},
        ExecCase{"semicolons without statements", u";;INSERT INTO t VALUES(1,'x')", true, 1},
        ExecCase{"quote doubled in a literal", u"INSERT INTO t VALUES(1,'don''t')", true, 1},
        ExecCase{"undoubled quote fails to prepare", u"INSERT INTO t VALUES(1,'don't')", false, 0}),
    [](const auto& info) {
        // gtest accepts only letters, digits and underscores in parameter names, so every other
        // character of the description becomes '_'.
        std::string name = info.param.name;
        for (char& ch : name) {
            // isalnum must not be given a negative char, so each byte is cast to unsigned char
            // first.
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

// The same handler receives the rows of both SELECTs in the order they run, so 'z' from the second
// statement comes after a and b.
TEST_F(SQLiteLayerTest, ExecHandsEveryRowOfEveryStatementToTheHandler) {
    ASSERT_TRUE(db_.Exec(u"INSERT INTO t VALUES(1,'a');INSERT INTO t VALUES(2,'b')"));
    CollectingHandler handler;
    EXPECT_TRUE(db_.Exec(u"SELECT b FROM t ORDER BY a; SELECT 'z'", &handler));
    EXPECT_EQ(handler.rows, (std::vector<std::string>{"a", "b", "z"}));
}

TEST_F(SQLiteLayerTest, ExecLeavesTheErrorOfTheFailedStatement) {
    ASSERT_TRUE(db_.Exec(u"INSERT INTO t VALUES(1,'a')"));
    // The duplicate key fails while stepping, and after Exec returns, the connection's error code
    // and message still describe that statement.
    EXPECT_FALSE(db_.Exec(u"INSERT INTO t VALUES(1,'b')"));
    EXPECT_EQ(db_.ErrorCode(), SQLITE_CONSTRAINT);
    EXPECT_NE(SqlErrorText(db_).ToUtf8().find("UNIQUE constraint failed"), std::string::npos);
}

// Text with no statement prepares with SQLITE_OK but gives no handle. Step on it returns false
// without setting done.
TEST_F(SQLiteLayerTest, PrepareOfBlankTextSucceedsWithoutAHandle) {
    SQLiteStatement statement;
    EXPECT_EQ(db_.Prepare(u"   ", statement), SQLITE_OK);
    EXPECT_FALSE(statement.IsPrepared());
    bool done = false;
    EXPECT_FALSE(statement.Step(done));
    EXPECT_FALSE(done);
}

// tail points just after the first statement, so a caller can prepare the next one from there. A
// failed prepare into a statement that held a handle leaves it holding none.
TEST_F(SQLiteLayerTest, PrepareReplacesOrDropsThePreviousHandle) {
    SQLiteStatement statement;
    const char16_t* tail = nullptr;
    const char16_t* sql = u"SELECT 1; SELECT 2";
    ASSERT_EQ(db_.Prepare(sql, statement, &tail), SQLITE_OK);
    ASSERT_TRUE(statement.IsPrepared());
    EXPECT_EQ(std::u16string(tail), u" SELECT 2");
    EXPECT_EQ(db_.Prepare(u"SELEC 1", statement), SQLITE_ERROR);
    EXPECT_FALSE(statement.IsPrepared());
}

// Step returns true only for a row. At SQLITE_DONE it returns false and leaves done false. On a
// failure it returns false and sets done to true. In each case the SQLite code is written to code.
TEST_F(SQLiteLayerTest, StepTellsRowsEndAndErrorApart) {
    ASSERT_TRUE(db_.Exec(u"INSERT INTO t VALUES(7,'seven')"));
    SQLiteStatement select;
    ASSERT_EQ(db_.Prepare(u"SELECT a, b FROM t", select), SQLITE_OK);
    bool done = true;
    int code = 0;
    ASSERT_TRUE(select.Step(done, code));
    EXPECT_FALSE(done);
    EXPECT_EQ(code, SQLITE_ROW);
    EXPECT_EQ(select.ColumnNumber(0), 7);
    EXPECT_EQ(std::u16string(select.ColumnText(1)), u"seven");
    EXPECT_FALSE(select.Step(done, code));
    EXPECT_FALSE(done);
    EXPECT_EQ(code, SQLITE_DONE);

    SQLiteStatement duplicate;
    ASSERT_EQ(db_.Prepare(u"INSERT INTO t VALUES(7,'again')", duplicate), SQLITE_OK);
    EXPECT_FALSE(duplicate.Step(done, code));
    EXPECT_TRUE(done);
    EXPECT_EQ(code, SQLITE_CONSTRAINT);
}

// Another connection holds an exclusive lock, and db_'s busy timeout is 0, so a read meets
// SQLITE_BUSY at once. Step reports busy as a retry: true, done false, code SQLITE_BUSY. NextRow
// counts it as a failure, and Exec fails leaving SQLITE_BUSY. After COMMIT, the same statement
// reads the count 0.
TEST_F(SQLiteLayerTest, BusyIsARetryForStepAndAFailureForNextRowOnceRetriesRunOut) {
    SQLite other;
    ASSERT_TRUE(other.Open(PathIn(dir_, "t.db")));
    ASSERT_TRUE(other.Exec(u"BEGIN EXCLUSIVE"));  // this file keeps a rollback journal: readers wait
    sqlite3_busy_timeout(db_.Handle(), 0);
    SQLiteStatement select;
    ASSERT_EQ(db_.Prepare(u"SELECT count(*) FROM t", select), SQLITE_OK);
    bool done = true;
    int code = 0;
    EXPECT_TRUE(select.Step(done, code));
    EXPECT_FALSE(done);
    EXPECT_EQ(code, SQLITE_BUSY);
    // A statement that stopped on busy is reset before it is stepped again.
    select.Reset();
    bool failed = false;
    EXPECT_FALSE(select.NextRow(failed));
    EXPECT_TRUE(failed);
    EXPECT_FALSE(db_.Exec(u"SELECT count(*) FROM t"));
    EXPECT_EQ(db_.ErrorCode(), SQLITE_BUSY);
    ASSERT_TRUE(other.Exec(u"COMMIT"));
    select.Reset();
    EXPECT_TRUE(select.NextRow(failed));
    EXPECT_EQ(select.ColumnNumber(0), 0);
}

// Without a handle, Step returns false with done set to true and leaves code as it was (42 stays).
// Column reads give 0 and null.
TEST(SQLiteStatementTest, WithoutAHandleEverythingIsEmpty) {
    SQLiteStatement statement;
    bool done = true;
    int code = 42;
    EXPECT_FALSE(statement.Step(done, code));
    EXPECT_TRUE(done);
    EXPECT_EQ(code, 42);
    EXPECT_EQ(statement.ColumnNumber(0), 0);
    EXPECT_EQ(statement.ColumnText(0), nullptr);
}

// Bound text goes in as a value, not as SQL. Apostrophes, the comment marker and a character
// outside the basic plane (a surrogate pair in UTF-16) come back byte for byte.
TEST_F(SQLiteLayerTest, BoundTextsKeepApostrophesAndNonBasicCharacters) {
    SQLiteStatement insert;
    ASSERT_EQ(db_.Prepare(u"INSERT INTO t VALUES(?, ?)", insert), SQLITE_OK);
    const std::u16string text = u"O'Brien's \U0001F600 '';--";
    ASSERT_EQ(insert.BindInt(1, 1), SQLITE_OK);
    ASSERT_EQ(insert.BindText(2, text), SQLITE_OK);
    bool done = false;
    // An INSERT yields no row, so false with done left false is its success.
    EXPECT_FALSE(insert.Step(done));
    EXPECT_FALSE(done);
    EXPECT_EQ(QueryText(db_, u"SELECT b FROM t WHERE a=1"), ToUtf8(text));
}

// Leaving the first scope without Commit rolls the insert back, and the connection is no longer in
// a transaction. The second scope commits, so its row stays.
TEST_F(SQLiteLayerTest, TransactionRollsBackUnlessCommitted) {
    {
        SQLiteTransaction transaction(db_);
        ASSERT_TRUE(transaction.Active());
        EXPECT_TRUE(db_.InTransaction());
        ASSERT_TRUE(db_.Exec(u"INSERT INTO t VALUES(1,'a')"));
    }
    EXPECT_FALSE(db_.InTransaction());
    EXPECT_EQ(Rows(), 0);
    {
        SQLiteTransaction transaction(db_);
        ASSERT_TRUE(db_.Exec(u"INSERT INTO t VALUES(1,'a')"));
        EXPECT_TRUE(transaction.Commit());
    }
    EXPECT_EQ(Rows(), 1);
}

// The inner transaction reports Active although the outer one is open. At its scope end it undoes
// only its own insert and leaves the outer transaction running, so only 'outer' is committed.
TEST_F(SQLiteLayerTest, NestedTransactionUndoesOnlyItsOwnWork) {
    SQLiteTransaction outer(db_);
    ASSERT_TRUE(db_.Exec(u"INSERT INTO t VALUES(1,'outer')"));
    {
        SQLiteTransaction inner(db_);
        ASSERT_TRUE(inner.Active());
        ASSERT_TRUE(db_.Exec(u"INSERT INTO t VALUES(2,'inner')"));
    }
    EXPECT_TRUE(db_.InTransaction());
    ASSERT_TRUE(outer.Commit());
    EXPECT_EQ(QueryText(db_, u"SELECT group_concat(b) FROM t"), "outer");
}

}  // namespace
}  // namespace dvx::test
