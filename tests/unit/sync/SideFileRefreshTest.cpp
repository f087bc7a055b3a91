#include <gtest/gtest.h>

#include <chrono>

#include "TempDir.h"
#include "store/DatabaseLifecycle.h"
#include "store/SQLite.h"
#include "store/SQLiteStatement.h"
#include "store/SQLiteTransaction.h"
#include "store/SearchFile.h"
#include "store/SearchIndex.h"
#include "store/SeenMarks.h"
#include "store/SideFile.h"
#include "store/TicketDigests.h"
#include "sync/SideFileRefresh.h"

namespace DorvexMobile::test {
namespace {

using namespace std::chrono_literals;

class SideFileRefreshTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CreateSchema(path));
        ASSERT_TRUE(database.Open(path));
    }
    // What a download leaves: the tickets and a new generation, in one transaction.
    void Download(std::int64_t lastactivityOfTicket2) {
        dvx::SQLiteTransaction transaction(database);
        dvx::String sql;
        sql.Format(u"DELETE FROM tickets; INSERT INTO tickets(ticketid, ticketdisplayid, subject, lastactivity) VALUES "
                   u"(1, 'A-1', 'Printer', 100), (2, 'A-2', 'Tunnel', %d)",
                   static_cast<int>(lastactivityOfTicket2));
        ASSERT_TRUE(database.Exec(sql));
        ASSERT_GT(BumpImportGeneration(database), 0);
        ASSERT_TRUE(transaction.Commit());
    }
    bool IsNew(std::int32_t ticketid, std::int64_t lastactivity) {
        dvx::SQLite side;
        SeenMarks marks;
        return OpenSideFile(path, side) && marks.Load(database, side) && marks.IsNew(ticketid, lastactivity);
    }
    bool Current() {
        dvx::SQLite side;
        return OpenSideFile(path, side) && IsSearchIndexCurrent(database, side);
    }

    dvx::test::TempDir dir;
    dvx::String path = dvx::String::FromUtf8((dir.Path() / "dm.db").string());
    dvx::SQLite database;
};

TEST_F(SideFileRefreshTest, EachDownloadIsFollowedEvenWhenOneArrivesDuringARefresh) {
    SideFileRefresher refresher;
    Download(100);
    refresher.Start(path);
    Download(200);  // while the first refresh may still run: it must run once more
    refresher.Start(path);
    ASSERT_TRUE(refresher.WaitUntilIdle(30s));
    EXPECT_TRUE(Current());
    // The first refresh took the baseline; the second download moved ticket 2 past it or not,
    // depending on which download the baseline saw. Either way ticket 1 did not move.
    EXPECT_FALSE(IsNew(1, 100));

    Download(300);
    EXPECT_FALSE(Current());
    refresher.Start(path);
    ASSERT_TRUE(refresher.WaitUntilIdle(30s));
    EXPECT_TRUE(Current());
    EXPECT_TRUE(IsNew(2, 300));
    EXPECT_FALSE(IsNew(1, 100));
}

// The window reads the marks of a new database before anything was downloaded into it; that must
// not make every ticket of the first download new.
TEST_F(SideFileRefreshTest, TheFirstDownloadOfANewDatabaseMarksNothing) {
    EXPECT_FALSE(IsNew(1, 100)) << "read before any download";
    Download(200);
    EXPECT_FALSE(IsNew(1, 100));
    EXPECT_FALSE(IsNew(2, 200));
    Download(300);
    EXPECT_TRUE(IsNew(2, 300)) << "marks start from the first download";
    EXPECT_FALSE(IsNew(1, 100));
}

TEST_F(SideFileRefreshTest, ARefreshWithoutADownloadLeavesTheIndexAlone) {
    Download(100);
    dvx::String error;
    ASSERT_TRUE(RefreshSideFile(path, error)) << error.ToUtf8();
    dvx::SQLite side, search;
    ASSERT_TRUE(OpenSideFile(path, side));
    ASSERT_TRUE(search.Open(SearchFilePath(path)));
    // A row no download wrote: a rebuild would drop it with the table.
    ASSERT_TRUE(search.Exec(u"INSERT INTO search_index(rowid, subject) VALUES (99, 'marker')"));
    auto markers = [&] {
        dvx::SQLiteStatement count;
        bool failed = false;
        return search.Prepare(u"SELECT count(*) FROM search_index WHERE rowid = 99", count) == 0 && count.Step(failed)
                   ? count.ColumnNumber(0)
                   : -1;
    };
    ASSERT_TRUE(RefreshSideFile(path, error));
    EXPECT_EQ(markers(), 1);

    // The database does not hold ticket 99: the search finds out and answers from a rebuilt index.
    std::vector<SearchHit> hits;
    ASSERT_TRUE(SearchTickets(database, side, "marker", 10, SearchMarkers{}, nullptr, hits, error));
    EXPECT_TRUE(hits.empty());
    EXPECT_EQ(markers(), 0);
}

// Files beside a database that was created anew, or came from elsewhere, hold an index of
// another database: it is replaced at once, not compared entry by entry. An index one recorded
// download behind is brought up to date in place.
TEST_F(SideFileRefreshTest, AnIndexOfAnotherDatabaseIsReplacedAtOnce) {
    struct Case {
        const char* name;
        bool anotherDatabase;
        std::int64_t markersLeft;
    };
    const Case cases[] = {
        {"the next download of this database", false, 1},
        {"a database created anew beside the old files", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        database.Close();
        for (const dvx::String& file : {path, SideFilePath(path), SearchFilePath(path)}) RemoveDerivedFile(file);
        ASSERT_TRUE(CreateSchema(path));
        ASSERT_TRUE(database.Open(path));
        Download(100);
        dvx::String error;
        ASSERT_TRUE(RefreshSideFile(path, error)) << error.ToUtf8();
        const std::int64_t indexed = ReadImportGeneration(database);
        {
            // A row no download wrote: only a new file loses it.
            dvx::SQLite search;
            ASSERT_TRUE(search.Open(SearchFilePath(path)));
            ASSERT_TRUE(search.Exec(u"INSERT INTO search_index(rowid, subject) VALUES (99, 'marker')"));
        }
        if (c.anotherDatabase) {
            database.Close();
            RemoveDerivedFile(path);
            ASSERT_TRUE(CreateSchema(path));
            ASSERT_TRUE(database.Open(path));
        }
        Download(200);
        if (!c.anotherDatabase) {
            // What the import records of a download that rewrote ticket 2.
            const ImportDelta delta{indexed, {2}};
            ASSERT_TRUE(SaveTicketDigests(path, ReadImportGeneration(database), {}, 0, {}, &delta));
        }
        ASSERT_TRUE(RefreshSideFile(path, error)) << error.ToUtf8();
        EXPECT_TRUE(Current());
        dvx::SQLite search;
        ASSERT_TRUE(search.Open(SearchFilePath(path)));
        dvx::SQLiteStatement count;
        bool failed = false;
        ASSERT_EQ(search.Prepare(u"SELECT count(*) FROM search_index WHERE rowid = 99", count), 0);
        ASSERT_TRUE(count.Step(failed));
        EXPECT_EQ(count.ColumnNumber(0), c.markersLeft);
        dvx::SQLiteStatement journal;
        ASSERT_EQ(search.Prepare(u"PRAGMA journal_mode", journal), 0);
        ASSERT_TRUE(journal.Step(failed));
        EXPECT_EQ(std::u16string_view(journal.ColumnText(0)), u"wal") << "a file written without the log goes back to it";
    }
}

}  // namespace
}  // namespace DorvexMobile::test
