// The search index over the download of 5,000 generated tickets. Building it (reading the
// database, writing the index) is measured against a baseline of the bare work: the same texts,
// read beforehand, inserted into a bare FTS5 table in one transaction. Searches return the 50
// best matches with snippets; their median is reported per query.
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
#include "store/SearchIndex.h"
#include "store/SideFile.h"
#include "transport/AnswerStream.h"

namespace {

using namespace DorvexMobile;
using Clock = std::chrono::steady_clock;

constexpr int kTickets = 5000;

// A profile whose database holds the download of the reference server's generated desk.
struct Desk {
    std::string dir;
    dvx::String database;

    Desk() {
        char pattern[] = "/tmp/dvx-search-bench-XXXXXX";
        dir = mkdtemp(pattern);
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        setenv("XDG_DATA_HOME", dir.c_str(), 1);
        database = dvx::String::FromUtf8(dir + "/dm.db");
        CreateSchema(database);
        WriteConfiguredPath(database);

        std::string text;
        {
            dvx::server::Desk desk;
            dvx::server::SeedGenerated(desk, kTickets);
            const auto* member = desk.FindStaffByUsername("demo");
            text = dvx::server::RenderDownload(desk.TicketsFor(member->id), {});
        }
        const std::string framed = dvx::server::FrameAnswer(text, true);
        RawAnswer raw;
        raw.block.assign(framed.begin(), framed.end());
        raw.block.push_back(0);
        raw.size = framed.size();
        dvx::SilentHost host;
        RequestResult result;
        AnswerStream answer;
        answer.Open(std::move(raw), nullptr, nullptr, host, result);
        SyncStatus status;
        XMLMgrLock mgr;
        if (result.status != 0 || !mgr->ImportTickets(answer, status, nullptr, nullptr) || status.Failed())
            throw std::runtime_error("the download could not be imported");
    }
    ~Desk() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Desk& TheDesk() {
    static Desk desk;
    return desk;
}

// ---- the baseline: the texts, read once beforehand, into a bare FTS5 table -----------------

using plain::Texts;

std::string Column(sqlite3_stmt* s, int i) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    return text ? text : "";
}

const std::vector<Texts>& TheTexts() {
    static const std::vector<Texts> texts = [] {
        std::vector<Texts> all;
        sqlite3* db = nullptr;
        sqlite3_open((TheDesk().dir + "/dm.db").c_str(), &db);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT ticketid, subject, ticketdisplayid, fullname || ' ' || lastreplier, email "
                               "FROM tickets ORDER BY ticketid", -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW)
            all.push_back({sqlite3_column_int64(s, 0), Column(s, 1), Column(s, 2), Column(s, 3), Column(s, 4), ""});
        sqlite3_finalize(s);
        for (const char* sql : {"SELECT ticketid, fullname, email, contents FROM ticketposts ORDER BY ticketpostid",
                                "SELECT ticketid, fullname, '', contents FROM notes ORDER BY ticketnoteid"}) {
            sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
            while (sqlite3_step(s) == SQLITE_ROW) {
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

double baselineSeconds = 0, indexSeconds = 0;

// The machine is shared: the thread's own processor time shows the work without the waiting.
double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BM_BaselineBareFts5Insert(benchmark::State& state) {
    TheTexts();
    const std::string path = TheDesk().dir + "/baseline.db";
    std::vector<double> runs;
    for (auto _ : state) {
        // A fresh file each time, as a first build has.
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
        const auto began = Clock::now();
        BareInsert(path);
        runs.push_back(std::chrono::duration<double>(Clock::now() - began).count());
        state.SetIterationTime(runs.back());
    }
    baselineSeconds = Median(runs);
    state.counters["tickets"] = static_cast<double>(TheTexts().size());
    state.counters["median_ms"] = baselineSeconds * 1000;
}

void BM_RebuildSearchIndex(benchmark::State& state) {
    Desk& desk = TheDesk();
    dvx::SQLite database, side;
    if (!database.Open(desk.database) || !OpenSideFile(desk.database, side)) throw std::runtime_error("open");
    std::vector<double> runs;
    for (auto _ : state) {
        dvx::String error;
        const auto began = Clock::now();
        if (!RebuildSearchIndex(database, side, nullptr, error)) throw std::runtime_error(error.ToUtf8());
        runs.push_back(std::chrono::duration<double>(Clock::now() - began).count());
        state.SetIterationTime(runs.back());
    }
    indexSeconds = Median(runs);
    state.counters["median_ms"] = indexSeconds * 1000;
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
        state.PauseTiming();
        dvx::String error;
        if (!EnsureSearchIndex(database, side, nullptr, nullptr, error)) throw std::runtime_error(error.ToUtf8());
        const std::string change = "BEGIN; UPDATE tickets SET subject = subject || ' (changed " +
                                   std::to_string(++round) + ")' WHERE ticketid % 20 = 0";
        if (sqlite3_exec(database.Handle(), change.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK ||
            BumpImportGeneration(database) < 0 ||
            sqlite3_exec(database.Handle(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error("the change could not be written");
        state.ResumeTiming();
        const auto began = Clock::now();
        bool rebuilt = false;
        if (!EnsureSearchIndex(database, side, nullptr, &rebuilt, error) || !rebuilt)
            throw std::runtime_error(error.ToUtf8());
        runs.push_back(std::chrono::duration<double>(Clock::now() - began).count());
        state.SetIterationTime(runs.back());
    }
    state.counters["median_ms"] = Median(runs) * 1000;
    if (indexSeconds > 0) state.counters["of_rebuild"] = Median(runs) / indexSeconds;
}

const char* const kQueries[] = {"vpn", "restarting", "pass*", "\"access denied\"", "deja vu", "GEN-104242"};

void BM_Search50(benchmark::State& state) {
    Desk& desk = TheDesk();
    const char* words = kQueries[state.range(0)];
    dvx::SQLite database, side;
    if (!database.Open(desk.database) || !OpenSideFile(desk.database, side)) throw std::runtime_error("open");
    std::vector<SearchHit> hits;
    dvx::String error;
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
    state.counters["hits"] = static_cast<double>(hits.size());
    state.counters["median_ms"] = Median(runs) * 1000;
    state.counters["median_cpu_ms"] = Median(cpu) * 1000;
}

}  // namespace

BENCHMARK(BM_BaselineBareFts5Insert)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildSearchIndex)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateAfterFivePercentChanged)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search50)->DenseRange(0, 5)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (baselineSeconds > 0 && indexSeconds > 0)
        std::printf("index / baseline (medians): %.2f (target at most 1.5)\n", indexSeconds / baselineSeconds);
    benchmark::Shutdown();
    return 0;
}
