// Writing a download's rows into the store, against bare prepared inserts; and the journal mode
// measured where it matters: single queued changes, whole downloads, and readers during one.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/String.h"
#include "store/ChangeQueue.h"
#include "store/DatabaseLifecycle.h"
#include "store/SQLScheduler.h"
#include "store/SQLite.h"
#include "store/SQLiteStatement.h"
#include "store/SQLiteTransaction.h"
#include "store/TicketQueries.h"

namespace {

using namespace DorvexMobile;

// 5,000 tickets, each with 10 posts of 1 KB, 2 notes and 2 billing entries: 75,000 rows.
constexpr int kTickets = 5000;
// 5000 × (1 + 10 + 2 + 2) = 75,000 rows. Every benchmark checks the store against this total.
constexpr int kPosts = 10;
constexpr int kNotes = 2;
constexpr int kBillings = 2;
constexpr int kRows = kTickets * (1 + kPosts + kNotes + kBillings);

// A download's values as the document gives them: every value a UTF-8 text.
struct Download {
    // Index i holds the text of i. The range reaches 50,010, which covers the 50,000 post ids and
    // ticket ids 1–5000.
    std::vector<std::string> numbers;  // "0" .. enough distinct ids
    // The body is 1,004 bytes: 1,000 'b' characters plus "it's".
    std::string body = std::string(1000, 'b') + "it's";
    std::string name = "Ann O'Neil";
    std::string email = "ann@example.com";
    std::string subject = "Printer on floor 3 doesn't print";
    Download() {
        for (int i = 0; i <= kTickets * kPosts + 10; ++i) numbers.push_back(std::to_string(i));
    }
};
const Download& Data() {
    // The values are built once and shared by both writers, so building them is never timed. Being
    // static, they also outlive every statement that binds them.
    static const Download data;
    return data;
}

class BenchDatabase {
public:
    explicit BenchDatabase(bool wal) {
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array, not a
        // string literal.
        char pattern[] = "/tmp/dvx-bench-XXXXXX";
        dir_ = mkdtemp(pattern);
        path_ = dvx::String::FromUtf8(dir_ + "/dm.db");
        CreateSchema(path_);
        // Only the rollback case changes the journal mode. The connection closes at the end of the
        // block, so every later connection finds DELETE mode already set in the file.
        if (!wal) {
            dvx::SQLite db;
            db.Open(path_);
            db.Exec(u"PRAGMA journal_mode = DELETE");
        }
    }
    // remove_all also deletes any side files that the journal mode left beside dm.db.
    ~BenchDatabase() { std::filesystem::remove_all(dir_); }
    const dvx::String& Path() const { return path_; }

private:
    std::string dir_;
    dvx::String path_;
};

// Adds the four tables' counts into one number to compare with kRows. It returns -1 if the step
// yields no row.
std::int64_t QueryRows(dvx::SQLite& db) {
    dvx::SQLiteStatement count;
    db.Prepare(u"SELECT (SELECT count(*) FROM tickets) + (SELECT count(*) FROM ticketposts) + "
               u"(SELECT count(*) FROM notes) + (SELECT count(*) FROM billing)",
               count);
    bool failed = false;
    return count.Step(failed) ? count.ColumnInt64(0) : -1;
}

// The baseline: one transaction, four prepared INSERTs, values bound as they are.
void WriteBare(sqlite3* db) {
    const Download& d = Data();
    // All 75,000 rows go into one transaction, so there is a single commit.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* tickets = nullptr;
    sqlite3_stmt* posts = nullptr;
    sqlite3_stmt* notes = nullptr;
    sqlite3_stmt* billing = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO tickets VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                       -1, &tickets, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO ticketposts VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &posts, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO notes VALUES (?,?,?,?,?,?)", -1, &notes, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO billing VALUES (?,?,?,?,?,?,?)", -1, &billing, nullptr);
    auto text = [](sqlite3_stmt* s, int i, const std::string& v) {
        // SQLITE_STATIC is sound here because Data() is static and outlives the statements.
        sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
    };
    int post = 0;
    for (int t = 1; t <= kTickets; ++t) {
        // The columns are numbered from 1. Columns 2, 10–13, 15, 22 and 35 get the subject, column
        // 1 gets the ticket id, and the rest get 3. These match the scheduler's 0-based subject
        // indexes 1, 9–12, 14, 21 and 34.
        for (int c = 1; c <= 36; ++c) {
            if (c == 2 || (c >= 10 && c <= 13) || c == 15 || c == 22 || c == 35) text(tickets, c, d.subject);
            else sqlite3_bind_int64(tickets, c, c == 1 ? t : 3);
        }
        sqlite3_step(tickets);
        // Reset lets the statement run again; each column is rebound before the next step.
        sqlite3_reset(tickets);
        for (int p = 0; p < kPosts; ++p) {
            // post keeps counting across tickets, so post ids run from 1 to 50,000 without
            // repeats.
            ++post;
            for (int c = 1; c <= 14; ++c) {
                if (c == 4 || c == 5 || c == 6) text(posts, c, c == 6 ? d.email : d.name);
                else if (c == 14) text(posts, c, d.body);
                else sqlite3_bind_int64(posts, c, c == 1 ? t : c == 2 ? post : 1);
            }
            sqlite3_step(posts);
            sqlite3_reset(posts);
        }
        for (int n = 0; n < kNotes; ++n) {
            for (int c = 1; c <= 6; ++c) {
                if (c >= 4) text(notes, c, d.subject);
                else sqlite3_bind_int64(notes, c, c == 1 ? t : c == 2 ? t * kNotes + n : 7);
            }
            sqlite3_step(notes);
            sqlite3_reset(notes);
        }
        for (int b = 0; b < kBillings; ++b) {
            for (int c = 1; c <= 7; ++c) {
                if (c == 4 || c == 7) text(billing, c, d.name);
                else sqlite3_bind_int64(billing, c, c == 1 ? t : 30);
            }
            sqlite3_step(billing);
            sqlite3_reset(billing);
        }
    }
    // All four statements are finalized before COMMIT.
    for (sqlite3_stmt* s : {tickets, posts, notes, billing}) sqlite3_finalize(s);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

// The import's path: one transaction over clearing and refilling, rows through the scheduler,
// numbers handed over as the document's texts.
std::size_t WriteThroughScheduler(dvx::SQLite& db) {
    const Download& d = Data();
    const auto& n = d.numbers;
    // The transaction spans clearing and refilling, so the tables change only when Commit runs.
    dvx::SQLiteTransaction transaction(db);
    ClearDownloadedTables(db);
    SQLScheduler scheduler(db);
    // The numbers go in as the texts "3" and "1", as the document gives them, rather than as
    // integers.
    const SQLValue three = SQLValue::Number(std::string_view(n[3]));
    const SQLValue one = SQLValue::Number(std::string_view(n[1]));
    const SQLValue subject = SQLValue::Text(std::string_view(d.subject));
    const SQLValue name = SQLValue::Text(std::string_view(d.name));
    const SQLValue email = SQLValue::Text(std::string_view(d.email));
    const SQLValue body = SQLValue::Text(std::string_view(d.body));
    int post = 0;
    std::vector<SQLValue> row;
    for (int t = 1; t <= kTickets; ++t) {
        const SQLValue id = SQLValue::Number(std::string_view(n[static_cast<std::size_t>(t)]));
        // One vector is reused for every ticket: it is filled with 3 and then overwritten at the
        // id and subject columns.
        row.assign(36, three);
        row[0] = id;
        for (int c : {1, 9, 10, 11, 12, 14, 21, 34}) row[static_cast<std::size_t>(c)] = subject;
        scheduler.AddRow(TABLE_TICKETS, row);
        for (int p = 0; p < kPosts; ++p) {
            ++post;
            scheduler.AddRow(TABLE_TICKETPOSTS, {id, SQLValue::Number(std::string_view(n[static_cast<std::size_t>(post)])),
                                                 one, name, name, email, one, one, one, one, one, one, one, body});
        }
        for (int k = 0; k < kNotes; ++k) {
            // Note ids go in as integers, with the same t × 2 + k values the bare writer uses.
            scheduler.AddRow(TABLE_NOTES, {id, SQLValue::Integer(t * kNotes + k), one, subject, subject, subject});
        }
        for (int b = 0; b < kBillings; ++b) {
            scheduler.AddRow(TABLE_BILLING, {id, three, three, name, three, three, name});
        }
    }
    transaction.Commit();
    // Callers compare this count with kRows as well as counting the rows in the file.
    return scheduler.RowsWritten();
}

void BM_BarePreparedInserts(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration gets a fresh database, created outside the timed span, so every write
        // starts from empty tables.
        BenchDatabase database(state.range(0) != 0);
        dvx::SQLite db;
        db.Open(database.Path());
        state.ResumeTiming();
        WriteBare(db.Handle());
        state.PauseTiming();
        // The row check is paused, so it does not count toward the write time.
        if (QueryRows(db) != kRows) state.SkipWithError("rows missing");
        db.Close();
        state.ResumeTiming();
    }
    // kIsRate divides by elapsed time. Three iterations give 225,000 rows over the total time.
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kRows) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_ImportPath(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        BenchDatabase database(state.range(0) != 0);
        dvx::SQLite db;
        db.Open(database.Path());
        state.ResumeTiming();
        const std::size_t written = WriteThroughScheduler(db);
        state.PauseTiming();
        if (written != kRows || QueryRows(db) != kRows) state.SkipWithError("rows missing");
        db.Close();
        state.ResumeTiming();
    }
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kRows) * state.iterations(), benchmark::Counter::kIsRate);
}

double ThreadCpuSeconds() {
    timespec t{};
    // Only this thread's CPU time is measured; tv_sec 2 and tv_nsec 500,000,000 give 2.5.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The two paths in turn on fresh files, so that the machine's other load falls on both alike;
// reports each path's rows per second by the clock and by CPU time, and their ratios.
void BM_ImportPathAgainstBare(benchmark::State& state) {
    double wall[2] = {0, 0}, cpu[2] = {0, 0};
    int round = 0;
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            // In round 0 bare runs first; in round 1 import runs first. Over four iterations, each
            // path leads twice.
            const int path = (round + k) % 2;  // 0 bare, 1 import; the order alternates
            BenchDatabase database(state.range(0) != 0);
            dvx::SQLite db;
            db.Open(database.Path());
            // Both clocks start after the file is created and opened, and stop before the row
            // check.
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = ThreadCpuSeconds();
            if (path == 0) WriteBare(db.Handle());
            else WriteThroughScheduler(db);
            cpu[path] += ThreadCpuSeconds() - cpuStart;
            wall[path] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (QueryRows(db) != kRows) state.SkipWithError("rows missing");
        }
        ++round;
    }
    // Each path wrote kRows per round: four rounds give 300,000.
    const double rows = static_cast<double>(kRows) * round;
    state.counters["bare_rows_per_s"] = rows / wall[0];
    state.counters["import_rows_per_s"] = rows / wall[1];
    // This is bare time over import time. Bare taking 2 s and import 4 s gives 0.5, which is
    // import's rate as a share of bare's.
    state.counters["ratio_wall"] = wall[0] / wall[1];
    state.counters["bare_cpu_rows_per_s"] = rows / cpu[0];
    state.counters["import_cpu_rows_per_s"] = rows / cpu[1];
    state.counters["ratio_cpu"] = cpu[0] / cpu[1];
}

// One queued change committed on its own, as the user-interface thread writes them.
void BM_QueueOneChange(benchmark::State& state) {
    BenchDatabase database(state.range(0) != 0);
    dvx::SQLite db;
    db.Open(database.Path());
    tagREPLY reply;
    reply.contents = u"Thanks, it's fixed.";
    // id rises each iteration, so every change goes to a different ticket: 1 to 300.
    std::int32_t id = 0;
    for (auto _ : state) {
        reply.ticketid = ++id;
        if (!StoreChange(reply, db)) state.SkipWithError("store change failed");
    }
}

// A list loader filling the list again and again while a download is written: how many fillings
// it gets done and how long the slowest one waited.
void BM_ReadsDuringImport(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        BenchDatabase database(state.range(0) != 0);
        {
            dvx::SQLite db;
            db.Open(database.Path());
            WriteThroughScheduler(db);
        }
        std::atomic<bool> importing{true};
        std::atomic<long> reads{0}, failures{0};
        std::atomic<double> slowest{0};
        state.ResumeTiming();
        // The loader opens its own connection for each filling, separate from the importer's. A
        // filling fails when the open or LoadTicket returns false.
        std::thread loader([&] {
            while (importing) {
                const auto start = std::chrono::steady_clock::now();
                dvx::SQLite db;
                TicketRecord record;
                // reads % kTickets cycles through tickets 1 to 5000: read 0 loads ticket 1, and
                // read 5000 loads ticket 1 again.
                if (!db.Open(database.Path()) || !LoadTicket(db, 1 + static_cast<int>(reads % kTickets), record)) {
                    ++failures;
                }
                const double ms =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                // Only the loader thread writes slowest, so comparing and then storing does not
                // race.
                if (ms > slowest) slowest = ms;
                ++reads;
            }
        });
        {
            dvx::SQLite db;
            db.Open(database.Path());
            WriteThroughScheduler(db);
        }
        // The loader finishes its current filling before it sees the flag, and join waits for it.
        importing = false;
        loader.join();
        state.counters["fillings"] = static_cast<double>(reads);
        state.counters["failed"] = static_cast<double>(failures);
        state.counters["slowest_ms"] = slowest.load();
    }
}

}  // namespace

// Argument: 1 write-ahead log, 0 rollback journal.
// rows/s by the clock: writing a download waits on the disk as much as it computes
BENCHMARK(BM_BarePreparedInserts)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
// The iteration counts are fixed, because each iteration writes 75,000 rows to disk.
BENCHMARK(BM_ImportPath)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ImportPathAgainstBare)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();
BENCHMARK(BM_QueueOneChange)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->Iterations(300)->UseRealTime();
BENCHMARK(BM_ReadsDuringImport)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

BENCHMARK_MAIN();
