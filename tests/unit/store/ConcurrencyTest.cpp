#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Printers.h"
#include "StoreFixture.h"
#include "store/ChangeQueue.h"
#include "store/SQLScheduler.h"
#include "store/SQLiteTransaction.h"
#include "store/SqlText.h"
#include "store/TicketQueries.h"

namespace dvx::test {
namespace {

using namespace DorvexMobile;

// Failures seen by any thread, with SQLite's text, so a lock error names itself.
class Problems {
public:
    void Add(const std::string& what, const SQLite& db) {
        std::lock_guard lock(mutex_);
        list_.push_back(what + ": " + SqlErrorText(db).ToUtf8());
    }
    std::vector<std::string> List() const {
        std::lock_guard lock(mutex_);
        return list_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> list_;
};

// The user-interface thread queues changes while the sync worker replaces the tickets in large
// transactions, and two readers read, all on their own connections to one file.
TEST(ConcurrencyTest, WritersAndReadersMeetNoLockErrorsAndLoseNoRows) {
    TempDir dir;
    const String path = PathIn(dir, "dm.db");
    ASSERT_TRUE(CreateSchema(path));
    constexpr int kChanges = 2000;
    constexpr int kImports = 10;
    constexpr int kTicketsPerImport = 300;
    Problems problems;
    std::atomic<bool> writing{true};
    std::atomic<int> reads{0};

    // The user-interface thread: one change at a time, each committed on its own.
    std::thread ui([&] {
        SQLite db;
        if (!db.Open(path)) return problems.Add("ui open", db);
        for (int i = 1; i <= kChanges; ++i) {
            tagNEWNOTE note;
            note.ticketid = i;
            note.contents = u"it's note";
            note.type = i % 2;
            if (!StoreChange(note, db)) problems.Add("store change", db);
        }
    });
    // The sync worker: downloads replacing the tickets, each in one transaction.
    std::thread sync([&] {
        SQLite db;
        if (!db.Open(path)) return problems.Add("sync open", db);
        for (int i = 1; i <= kImports; ++i) {
            SQLiteTransaction transaction(db);
            if (!transaction.Active()) {
                problems.Add("begin import", db);
                continue;
            }
            if (!ClearDownloadedTables(db)) problems.Add("clear", db);
            SQLScheduler scheduler(db);
            std::vector<SQLValue> row(36, SQLValue::Integer(0));
            for (const int text : {9, 10, 11, 12, 14, 21, 34}) row[static_cast<std::size_t>(text)] = SQLValue::Text(u"t");
            std::u16string displayid = u"T-";
            AppendNumber(displayid, i);
            row[1] = SQLValue::Text(displayid);
            for (int t = 1; t <= kTicketsPerImport; ++t) {
                row[0] = SQLValue::Integer(t);
                if (!scheduler.AddRow(TABLE_TICKETS, row)) problems.Add("import row", db);
            }
            if (!transaction.Commit()) problems.Add("commit import", db);
        }
    });
    std::thread writers([&] {
        ui.join();
        sync.join();
        writing = false;
    });

    // Reads on one long-lived connection: the queue only grows, tickets are all or nothing.
    auto steadyReader = [&] {
        SQLite db;
        if (!db.Open(path)) return problems.Add("reader open", db);
        std::int64_t seen = 0;
        while (writing) {
            SQLiteStatement count;
            bool failed = false;
            if (db.Prepare(u"SELECT (SELECT count(*) FROM newnotes), (SELECT count(*) FROM tickets)", count) != 0 ||
                !count.Step(failed)) {
                problems.Add("count", db);
                continue;
            }
            const std::int64_t notes = count.ColumnInt64(0);
            const std::int64_t tickets = count.ColumnInt64(1);
            if (notes < seen) problems.Add("queue shrank", db);
            if (tickets != 0 && tickets != kTicketsPerImport) problems.Add("partial import seen", db);
            seen = notes;
            ++reads;
        }
    };
    // Opens a connection per filling of the list, as the list loader does.
    auto listLoader = [&] {
        while (writing) {
            SQLite db;
            if (!db.Open(path)) {
                problems.Add("loader open", db);
                continue;
            }
            TicketRecord record;
            LoadTicket(db, 1 + reads % kTicketsPerImport, record);
            SQLiteStatement all;
            bool failed = false;
            if (db.Prepare(u"SELECT * FROM tickets", all) != 0) problems.Add("loader prepare", db);
            while (all.Step(failed)) ReadTicketRow(all, record);
            if (failed) problems.Add("loader step", db);
            ++reads;
        }
    };

    std::thread reader1(steadyReader);
    std::thread reader2(listLoader);
    writers.join();
    reader1.join();
    reader2.join();

    EXPECT_EQ(problems.List(), std::vector<std::string>{});
    EXPECT_GT(reads.load(), 100);
    SQLite db;
    ASSERT_TRUE(db.Open(path));
    EXPECT_EQ(QueryNumber(db, u"SELECT count(*) FROM newnotes"), kChanges);
    EXPECT_EQ(QueryNumber(db, u"SELECT count(DISTINCT ticketid) FROM newnotes WHERE ticketid BETWEEN 1 AND 2000"),
              kChanges);
    EXPECT_EQ(QueryNumber(db, u"SELECT count(*) FROM tickets"), kTicketsPerImport);
}

}  // namespace
}  // namespace dvx::test
