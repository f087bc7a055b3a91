// The search index over the download of 5,000 generated tickets (DVX_BENCH_TICKETS to change it).
// Building it from scratch (reading the database, writing the index into a fresh search file) is
// measured against a baseline of the bare work: the same texts, read beforehand, inserted into a
// bare FTS5 table of a fresh file in one transaction. The two runs alternate; medians are
// compared, and so are the sizes of the files once their logs are checkpointed: the index
// against the database and against the bare table. Searches return the 50 best matches with
// snippets; their median is reported per query.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "PlainImport.h"
#include "core/Host.h"
#include "exchange/SyncStatus.h"
#include "exchange/XMLMgr.h"
#include "server/Desk.h"
#include "server/Framing.h"
#include "server/Seed.h"
#include "server/TicketDocument.h"
#include "store/DatabaseLifecycle.h"
#include "store/SQLite.h"
#include "store/SearchFile.h"
#include "store/SearchIndex.h"
#include "store/SideFile.h"
#include "transport/AnswerStream.h"

namespace {

using namespace DorvexMobile;
using Clock = std::chrono::steady_clock;

// Uses DVX_BENCH_TICKETS when it parses to a positive number, otherwise 5000; "0", "-3" and "abc"
// all give 5000.
int TicketCount() {
    const char* count = getenv("DVX_BENCH_TICKETS");
    return count && atoi(count) > 0 ? atoi(count) : 5000;
}

// A file's size with its log checkpointed into it; -1 when it could not be opened.
double CheckpointedSize(const std::string& path) {
    // The file is opened read-write without SQLITE_OPEN_CREATE, so a missing file is not created.
    // The TRUNCATE checkpoint copies the WAL into the main file and empties it, so file_size
    // counts all the content.
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
        sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    // sqlite3_close releases a handle left by a failed open and does nothing with a null one.
    sqlite3_close(db);
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? -1 : static_cast<double>(size);
}

// The -wal and -shm companions are removed too, so a fresh file never meets an old log. Absent
// files are passed over without error.
void RemoveWithLogs(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
}

// A profile whose database holds the download of the reference server's generated desk.
struct Desk {
    // The temporary directory that holds the profile; the destructor removes it with everything
    // inside.
    std::string dir;
    dvx::String database;

    // Builds the profile in order: a unique temporary directory, the XDG homes pointed into it,
    // and a schema at dir/dm.db. Then a generated desk is rendered as the demo member's download,
    // framed, and imported through AnswerStream and XMLMgr. Any failure throws.
    Desk() {
        char pattern[] = "/tmp/dvx-search-bench-XXXXXX";
        dir = mkdtemp(pattern);
        // The environment is set before CreateSchema and WriteConfiguredPath run.
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        setenv("XDG_DATA_HOME", dir.c_str(), 1);
        database = dvx::String::FromUtf8(dir + "/dm.db");
        CreateSchema(database);
        WriteConfiguredPath(database);

        std::string text;
        {
            dvx::server::Desk desk;
            dvx::server::SeedGenerated(desk, TicketCount());
            const auto* member = desk.FindStaffByUsername("demo");
            text = dvx::server::RenderDownload(desk.TicketsFor(member->id), {});
        }
        const std::string framed = dvx::server::FrameAnswer(text, true);
        RawAnswer raw;
        raw.block.assign(framed.begin(), framed.end());
        // A zero byte follows the framed bytes in the block, while raw.size keeps the framed
        // length.
        raw.block.push_back(0);
        raw.size = framed.size();
        dvx::SilentHost host;
        RequestResult result;
        AnswerStream answer;
        answer.Open(std::move(raw), nullptr, nullptr, host, result);
        SyncStatus status;
        XMLMgrLock mgr;
        // A nonzero request status, a false import and a failed status all end in the same
        // exception.
        if (result.status != 0 || !mgr->ImportTickets(answer, status, nullptr, nullptr) || status.Failed())
            throw std::runtime_error("the download could not be imported");
    }
    ~Desk() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// A function-local static, built on first use by whichever benchmark runs first and shared by all.
// It is destroyed at exit, which removes the directory.
Desk& TheDesk() {
    static Desk desk;
    return desk;
}

// ---- the baseline: the texts, read once beforehand, into a bare FTS5 table -----------------

using plain::Texts;

// A SQL NULL reads as an empty string.
std::string Column(sqlite3_stmt* s, int i) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    return text ? text : "";
}

// Rebuilds from the imported database the same fields plain::Import gathers per ticket. The result
// is computed once and kept for every run.
const std::vector<Texts>& TheTexts() {
    static const std::vector<Texts> texts = [] {
        std::vector<Texts> all;
        sqlite3* db = nullptr;
        sqlite3_open((TheDesk().dir + "/dm.db").c_str(), &db);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT ticketid, subject, ticketdisplayid, fullname || ' ' || lastreplier, email "
                               "FROM tickets ORDER BY ticketid", -1, &s, nullptr);
        // Tickets come ordered by ticketid, which keeps all sorted for the binary search below.
        while (sqlite3_step(s) == SQLITE_ROW)
            all.push_back({sqlite3_column_int64(s, 0), Column(s, 1), Column(s, 2), Column(s, 3), Column(s, 4), ""});
        sqlite3_finalize(s);
        // Posts and notes are appended in the order of their own ids. Notes contribute an empty
        // address, so emails still gains a space for each one.
        for (const char* sql : {"SELECT ticketid, fullname, email, contents FROM ticketposts ORDER BY ticketpostid",
                                "SELECT ticketid, fullname, '', contents FROM notes ORDER BY ticketnoteid"}) {
            sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
            while (sqlite3_step(s) == SQLITE_ROW) {
                // lower_bound finds the owning ticket in logarithmic time. With ids 3, 5 and 9, a
                // post of ticket 5 lands on the second entry, while one of ticket 4 lands on 9 and
                // is skipped.
                const auto at = std::lower_bound(all.begin(), all.end(), sqlite3_column_int64(s, 0),
                                                 [](const Texts& t, sqlite3_int64 id) { return t.id < id; });
                if (at == all.end() || at->id != sqlite3_column_int64(s, 0)) continue;
                at->names += ' ' + Column(s, 1);
                at->emails += ' ' + Column(s, 2);
                at->body += '\n' + Column(s, 3);
            }
            sqlite3_finalize(s);
        }
        sqlite3_close(db);
        return all;
    }();
    return texts;
}

void BareInsert(const std::string& path) { plain::BareIndex(TheTexts(), path); }

// Stays 0 until BM_BuildFromScratch has run; the update benchmark reports its ratio only after
// that.
double indexSeconds = 0;  // a build from scratch, for the update to be weighed against

// The machine is shared: the thread's own processor time shows the work without the waiting.
double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // tv_sec 2 and tv_nsec 250000000 give 2.25 seconds.
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Sorts a copy. For an even count this is the upper middle, so {1,2,3,4} gives 3, and an empty
// list gives 0.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Each iteration builds both from nothing, the baseline and the index, in turns: whatever else
// the machine does meanwhile falls on both alike.
void BM_BuildFromScratch(benchmark::State& state) {
    // Reading the texts and building the desk happen here, before any timed run.
    TheTexts();
    Desk& desk = TheDesk();
    const std::string baselinePath = desk.dir + "/baseline.db";
    const std::string indexPath = SearchFilePath(desk.database).ToUtf8();
    // The database size is taken once, before the loop.
    const double databaseSize = CheckpointedSize(desk.dir + "/dm.db");
    dvx::SQLite database;
    if (!database.Open(desk.database)) throw std::runtime_error("open");
    std::vector<double> baseline, index, baselineCpu, indexCpu;
    // The old baseline file is removed before the clocks start, so only the bare insert is timed.
    const auto timeBaseline = [&] {
        RemoveWithLogs(baselinePath);
        const auto began = Clock::now();
        const double cpuBegan = ThreadCpuSeconds();
        BareInsert(baselinePath);
        baselineCpu.push_back(ThreadCpuSeconds() - cpuBegan);
        baseline.push_back(std::chrono::duration<double>(Clock::now() - began).count());
    };
    // The side file is removed and reopened before the clocks start; only RebuildSearchIndex is
    // measured.
    const auto timeIndex = [&] {
        dvx::SQLite side;
        RemoveWithLogs(indexPath);
        if (!OpenSideFile(desk.database, side)) throw std::runtime_error("open");
        dvx::String error;
        const auto began = Clock::now();
        const double cpuBegan = ThreadCpuSeconds();
        if (!RebuildSearchIndex(database, side, nullptr, error)) throw std::runtime_error(error.ToUtf8());
        indexCpu.push_back(ThreadCpuSeconds() - cpuBegan);
        index.push_back(std::chrono::duration<double>(Clock::now() - began).count());
    };
    bool baselineFirst = true;
    for (auto _ : state) {
        // Run 1 does the baseline and then the index, and run 2 the reverse, so neither always
        // goes second.
        if (baselineFirst) timeBaseline(), timeIndex();
        else timeIndex(), timeBaseline();
        baselineFirst = !baselineFirst;
        // The reported iteration time is the index build alone; the baseline appears only in the
        // counters.
        state.SetIterationTime(index.back());
    }
    // With 7 iterations, each median is the 4th smallest of seven runs.
    const double baselineSeconds = Median(baseline);
    indexSeconds = Median(index);
    // The sizes come from the files left by the last runs, with their logs checkpointed.
    const double indexSize = CheckpointedSize(indexPath), baselineSize = CheckpointedSize(baselinePath);
    state.counters["tickets"] = static_cast<double>(TheTexts().size());
    state.counters["baseline_ms"] = baselineSeconds * 1000;
    state.counters["index_ms"] = indexSeconds * 1000;
    state.counters["baseline_cpu_ms"] = Median(baselineCpu) * 1000;
    state.counters["index_cpu_ms"] = Median(indexCpu) * 1000;
    state.counters["database_MB"] = databaseSize / 1e6;
    state.counters["index_MB"] = indexSize / 1e6;
    state.counters["baseline_MB"] = baselineSize / 1e6;
    // A ratio above 1.0 means the index build took longer than the bare insert.
    std::printf("build from scratch, index / bare FTS5 insert (medians of %zu alternated runs): %.2f wall, %.2f CPU"
                " (target at most 1.0)\n",
                index.size(), indexSeconds / baselineSeconds, Median(indexCpu) / Median(baselineCpu));
    std::printf("size, index / database: %.1f MB / %.1f MB = %.2f (target at most 0.5); bare FTS5 table %.1f MB\n",
                indexSize / 1e6, databaseSize / 1e6, indexSize / databaseSize, baselineSize / 1e6);
}

// A download that changed one ticket in twenty, as the differential import leaves it: the index
// of the download before is brought up to date, entry by entry.
void BM_UpdateAfterFivePercentChanged(benchmark::State& state) {
    Desk& desk = TheDesk();
    dvx::SQLite database, side;
    if (!database.Open(desk.database) || !OpenSideFile(desk.database, side)) throw std::runtime_error("open");
    std::vector<double> runs;
    int round = 0;
    for (auto _ : state) {
        // The setup is kept out of the timing: the index is first made current, and then the
        // change is written.
        state.PauseTiming();
        dvx::String error;
        if (!EnsureSearchIndex(database, side, nullptr, nullptr, error)) throw std::runtime_error(error.ToUtf8());
        // Tickets whose ids divide by 20 get a subject suffix with the round number, so each round
        // changes them again; round 3 appends " (changed 3)".
        const std::string change = "BEGIN; UPDATE tickets SET subject = subject || ' (changed " +
                                   std::to_string(++round) + ")' WHERE ticketid % 20 = 0";
        // The generation bump runs in the same transaction as the UPDATE, so both commit together.
        if (sqlite3_exec(database.Handle(), change.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK ||
            BumpImportGeneration(database) < 0 ||
            sqlite3_exec(database.Handle(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error("the change could not be written");
        state.ResumeTiming();
        const auto began = Clock::now();
        bool rebuilt = false;
        // The timed call must report rebuilt, and the run throws otherwise, so every timing
        // includes an update.
        if (!EnsureSearchIndex(database, side, nullptr, &rebuilt, error) || !rebuilt)
            throw std::runtime_error(error.ToUtf8());
        runs.push_back(std::chrono::duration<double>(Clock::now() - began).count());
        state.SetIterationTime(runs.back());
    }
    state.counters["median_ms"] = Median(runs) * 1000;
    // Reported only when the build benchmark has run in this process; 40 ms against a 400 ms build
    // gives 0.1.
    if (indexSeconds > 0) state.counters["of_rebuild"] = Median(runs) / indexSeconds;
}

// Positions 0 to 5, chosen through DenseRange(0, 5) below.
const char* const kQueries[] = {"vpn", "restarting", "pass*", "\"access denied\"", "deja vu", "GEN-104242"};

void BM_Search50(benchmark::State& state) {
    Desk& desk = TheDesk();
    const char* words = kQueries[state.range(0)];
    dvx::SQLite database, side;
    if (!database.Open(desk.database) || !OpenSideFile(desk.database, side)) throw std::runtime_error("open");
    std::vector<SearchHit> hits;
    dvx::String error;
    // The index is made current before the loop, so the timings cover the search alone.
    if (!EnsureSearchIndex(database, side, nullptr, nullptr, error)) throw std::runtime_error(error.ToUtf8());
    std::vector<double> runs, cpu;
    for (auto _ : state) {
        const auto began = Clock::now();
        const double cpuBegan = ThreadCpuSeconds();
        if (!SearchTickets(database, side, words, 50, SearchMarkers{}, nullptr, hits, error))
            throw std::runtime_error(error.ToUtf8());
        cpu.push_back(ThreadCpuSeconds() - cpuBegan);
        runs.push_back(std::chrono::duration<double>(Clock::now() - began).count());
        state.SetIterationTime(runs.back());
    }
    state.SetLabel(words);
    // hits holds the results of the last iteration.
    state.counters["hits"] = static_cast<double>(hits.size());
    state.counters["median_ms"] = Median(runs) * 1000;
    state.counters["median_cpu_ms"] = Median(cpu) * 1000;
}

}  // namespace

// UseManualTime reports the values passed to SetIterationTime, and the iteration counts are fixed.
// This benchmark is registered first so that indexSeconds is set before the update benchmark runs.
BENCHMARK(BM_BuildFromScratch)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateAfterFivePercentChanged)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
// Six instances, one per query, each with 200 searches.
BENCHMARK(BM_Search50)->DenseRange(0, 5)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
