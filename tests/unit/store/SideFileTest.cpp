/*
 * Checks the side database kept beside the main one. Its path is the database path with ".side"
 * appended, and rows written through one connection are still there for the next. A file that is
 * not a database does not stop the open: a usable one takes its place. The import generation kept
 * in the main database starts at zero, changes with each committed bump, and falls back to the
 * last committed value when the bump's transaction is not committed.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "TempDir.h"
#include "store/DatabaseLifecycle.h"
#include "store/SQLite.h"
#include "store/SQLiteTransaction.h"
#include "store/SideFile.h"

namespace DorvexMobile::test {
namespace {

class SideFileTest : public ::testing::Test {
protected:
    dvx::test::TempDir dir;
    // The initializer uses dir, which is declared first and so already exists. Each test therefore
    // gets its own database and side file.
    dvx::String database = dvx::String::FromUtf8((dir.Path() / "dm.db").string());
};

TEST_F(SideFileTest, IsCreatedBesideTheDatabaseAndKeepsWhatWasWritten) {
    EXPECT_EQ(SideFilePath(database).ToUtf8(), (dir.Path() / "dm.db.side").string());
    {
        dvx::SQLite side;
        ASSERT_TRUE(OpenSideFile(database, side));
        ASSERT_TRUE(side.Exec(u"CREATE TABLE IF NOT EXISTS marks(id INTEGER); INSERT INTO marks VALUES (7)"));
    }
    // The first connection closed at the end of the block, so this second open shows the row
    // reached the file itself.
    dvx::SQLite side;
    ASSERT_TRUE(OpenSideFile(database, side));
    int rows = 0;
    sqlite3_stmt* probe = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(side.Handle(), "SELECT count(*) FROM marks", -1, &probe, nullptr), SQLITE_OK);
    if (sqlite3_step(probe) == SQLITE_ROW) rows = sqlite3_column_int(probe, 0);
    sqlite3_finalize(probe);
    EXPECT_EQ(rows, 1);
}

TEST_F(SideFileTest, ADamagedFileIsReplacedByAnEmptyOne) {
    // 8192 bytes of 'x' carry no SQLite header, so OpenSideFile must still succeed and give a file
    // that accepts a new table.
    std::ofstream(SideFilePath(database).ToUtf8(), std::ios::binary) << std::string(8192, 'x');
    dvx::SQLite side;
    ASSERT_TRUE(OpenSideFile(database, side));
    EXPECT_TRUE(side.Exec(u"CREATE TABLE t(x)"));
}

TEST_F(SideFileTest, EveryDownloadGetsANewGenerationAndANewDatabaseStartsAtZero) {
    ASSERT_TRUE(CreateSchema(database));
    dvx::SQLite connection;
    ASSERT_TRUE(connection.Open(database));
    EXPECT_EQ(ReadImportGeneration(connection), 0);

    int64_t first = 0;
    {
        dvx::SQLiteTransaction transaction(connection);
        // The bump is made inside a transaction, and its value is only read back after Commit.
        first = BumpImportGeneration(connection);
        ASSERT_GT(first, 0);
        ASSERT_TRUE(transaction.Commit());
    }
    EXPECT_EQ(ReadImportGeneration(connection), first);
    {
        dvx::SQLiteTransaction transaction(connection);
        const int64_t second = BumpImportGeneration(connection);
        EXPECT_GT(second, 0);
        EXPECT_NE(second, first);
        // rolled back with the download it belonged to
    }
    // The second transaction left its block without Commit, so its bump is undone and the first
    // value reads again.
    EXPECT_EQ(ReadImportGeneration(connection), first);
}

}  // namespace
}  // namespace DorvexMobile::test
