// Peak memory and time of `dorvex sync` as its own process against `dorvex-server`, taken from
// wait4's ru_maxrss: a first download of 5,000 and of 50,000 tickets, a sync with nothing queued,
// and one that uploads 500 replies with a 100 KB file each. The upload's figures are set beside
// the empty sync's, the document's size and a plain client's exchange of the same document.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <fstream>
#include <map>
#include <random>
#include <string>

#include "ChildProcess.h"
#include "DemoExchange.h"
#include "core/Host.h"
#include "exchange/PushResults.h"
#include "exchange/SyncStatus.h"
#include "exchange/XMLMgr.h"
#include "store/DatabaseLifecycle.h"

namespace {

using namespace DorvexMobile;
using namespace bench;

// False, with the benchmark skipped, when the server did not start.
bool Started(benchmark::State& state, const ServerProcess& server) {
    if (!server.Url().empty()) return true;
    state.SkipWithError("dorvex-server did not start");
    return false;
}

void Report(benchmark::State& state, const ChildEnd& end) {
    if (end.status != 0) state.SkipWithError("dorvex sync failed");
    state.counters["bench_MB"] = ParentMB();  // where the child's figure starts from
    state.SetIterationTime(end.seconds);
    state.counters["peak_MB"] = end.peakMB;
    state.counters["cpu_s"] = end.cpuSeconds;
}

// The seconds each run below took, by name, for the comparison made by the last of them.
std::map<std::string, double>& Seconds() {
    static std::map<std::string, double> seconds;
    return seconds;
}

// A first sync into an empty database.
void BM_FirstSyncPeak(benchmark::State& state) {
    const int tickets = static_cast<int>(state.range(0));
    Profile& profile = TheProfile();
    ServerProcess server(profile.root, tickets);
    if (!Started(state, server)) return;
    for (auto _ : state) {
        state.PauseTiming();
        profile.PointAt(server.Url());
        state.ResumeTiming();
        Report(state, Profile::Sync());
    }
}
BENCHMARK(BM_FirstSyncPeak)->Arg(5000)->Arg(50000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Queues a reply with a 100 KB file of random bytes on each of the first count tickets.
bool QueueReplies(const fs::path& folder, int count) {
    fs::create_directories(folder);
    sqlite3* db = nullptr;
    if (sqlite3_open(DefaultDatabasePath().ToUtf8().c_str(), &db) != SQLITE_OK) return false;
    std::mt19937 random(5);
    std::string bytes(100 * 1024, '\0');
    bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (int i = 1; ok && i <= count; ++i) {
        for (char& b : bytes) b = static_cast<char>(random());
        const fs::path file = folder / ("file" + std::to_string(i) + ".bin");
        std::ofstream(file, std::ios::binary) << bytes;
        const std::string sql = "INSERT OR REPLACE INTO replies VALUES (" + std::to_string(i) +
                                ", 'The file you asked for.', '" + file.string() + "', '')";
        ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// The upload document the queue makes, built here as the sync will build it.
std::string UploadDocument() {
    dvx::SilentHost host;
    dvx::RequestBody document;
    SyncStatus status;
    {
        XMLMgrLock mgr;
        mgr->BuildPushDocument(document, status, nullptr, nullptr, host);
    }
    PushResultsLock()->Clear();
    return document.ToString();
}

double DocumentMB() { return static_cast<double>(UploadDocument().size()) / (1024 * 1024); }

// A sync of 5,000 tickets after a first one, with an empty queue (argument 0) or with 500
// replies carrying a 100 KB file each (argument 500): the upload is the difference.
void BM_UploadPeak(benchmark::State& state) {
    const int replies = static_cast<int>(state.range(0));
    Profile& profile = TheProfile();
    ServerProcess server(profile.root, 5000);
    if (!Started(state, server)) return;
    for (auto _ : state) {
        state.PauseTiming();
        profile.PointAt(server.Url());
        if (Profile::Sync().status != 0 || (replies > 0 && !QueueReplies(profile.root / "files", replies))) {
            state.SkipWithError("the first sync or the queueing failed");
            break;
        }
        state.counters["document_MB"] = DocumentMB();
        state.ResumeTiming();
        const ChildEnd end = Profile::Sync();
        Report(state, end);
        Seconds()["ours/" + std::to_string(replies)] = end.seconds;
    }
}
BENCHMARK(BM_UploadPeak)->Arg(0)->Arg(500)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// What the server and the wire take for the same sync: a plain libcurl client on a fresh server
// of the same desk logs in, posts the document the queue makes (500 replies, or none), fetches
// the desk with the engine's fetch document and logs out. The desk's answer is fetched once
// before, as the first sync does for the engine. Its time with the replies less its time without
// is the transfer the upload adds: the posting, the server's handling of it and its new render.
void BM_PlainSync(benchmark::State& state) {
    const int replies = static_cast<int>(state.range(0));
    Profile& profile = TheProfile();
    ServerProcess server(profile.root, 5000);
    if (!Started(state, server)) return;
    profile.PointAt(server.Url());
    if (replies > 0 && !QueueReplies(profile.root / "files", replies)) state.SkipWithError("queueing failed");
    const std::string document = UploadDocument();
    const std::string fetch = EngineFetchDocument();
    const std::string endpoint = server.Url() + "mobile/index.php";
    const CurlHandle curl = PlainCurl();
    const auto exchange = [&](bool push) {
        const PlainExchange e = PlainSync(curl.get(), endpoint, push ? document : kEmptyUpload, fetch);
        return !e.session.empty() && (!push || e.verdicts.size() > 20) && e.desk.size() > 1000;
    };
    if (!exchange(false)) state.SkipWithError("the first fetch failed");
    for (auto _ : state) {
        const auto started = Clock::now();
        if (!exchange(true)) state.SkipWithError("the exchange failed");
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        state.SetIterationTime(seconds);
        Seconds()["plain/" + std::to_string(replies)] = seconds;
    }
    state.counters["document_MB"] = static_cast<double>(document.size()) / (1024 * 1024);
}
BENCHMARK(BM_PlainSync)->Arg(0)->Arg(500)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The upload's time against its bound: the empty sync's time and a half, plus the transfer the
// upload adds (the plain client's exchange with the replies less the one without).
void BM_UploadAgainstItsBound(benchmark::State& state) {
    auto& s = Seconds();
    for (const char* name : {"ours/0", "ours/500", "plain/0", "plain/500"}) {
        if (!s.count(name)) {
            state.SkipWithError("run the upload and plain-sync benchmarks first");
            return;
        }
    }
    for (auto _ : state) {
    }
    const double transfer = s["plain/500"] - s["plain/0"];
    const double bound = 1.5 * s["ours/0"] + transfer;
    state.counters["transfer_s"] = transfer;
    state.counters["bound_s"] = bound;
    state.counters["upload_s"] = s["ours/500"];
    state.counters["of_bound"] = s["ours/500"] / bound;
}
BENCHMARK(BM_UploadAgainstItsBound)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
