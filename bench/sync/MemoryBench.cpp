// Peak memory and time of `dorvex sync` as its own process against `dorvex-server`, taken from
// wait4's ru_maxrss: a first download of 5,000 and of 50,000 tickets, a sync with nothing queued,
// and one that uploads 500 replies with a 100 KB file each. The upload's figures are set beside
// the empty sync's and the document's size, which is what it may add at most.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <fstream>
#include <random>
#include <string>

#include "ChildProcess.h"
#include "PlainClient.h"
#include "core/Host.h"
#include "exchange/PushResults.h"
#include "exchange/SyncStatus.h"
#include "exchange/XMLMgr.h"
#include "store/DatabaseLifecycle.h"

namespace {

using namespace DorvexMobile;
using namespace bench;

void Report(benchmark::State& state, const ChildEnd& end) {
    if (end.status != 0) state.SkipWithError("dorvex sync failed");
    state.counters["bench_MB"] = ParentMB();  // where the child's figure starts from
    state.SetIterationTime(end.seconds);
    state.counters["peak_MB"] = end.peakMB;
    state.counters["cpu_s"] = end.cpuSeconds;
}

// A first sync into an empty database.
void BM_FirstSyncPeak(benchmark::State& state) {
    const int tickets = static_cast<int>(state.range(0));
    Profile& profile = TheProfile();
    ServerProcess server(profile.root, tickets);
    if (server.Url().empty()) {
        state.SkipWithError("dorvex-server did not start");
        return;
    }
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
    if (server.Url().empty()) {
        state.SkipWithError("dorvex-server did not start");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        profile.PointAt(server.Url());
        if (Profile::Sync().status != 0 || (replies > 0 && !QueueReplies(profile.root / "files", replies))) {
            state.SkipWithError("the first sync or the queueing failed");
            break;
        }
        state.counters["document_MB"] = DocumentMB();
        state.ResumeTiming();
        Report(state, Profile::Sync());
    }
}
BENCHMARK(BM_UploadPeak)->Arg(0)->Arg(500)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The transfer the upload may add: the same document posted by a plain libcurl client to a
// fresh server, from the request to the server's verdicts.
void BM_PlainPostOf500Replies(benchmark::State& state) {
    Profile& profile = TheProfile();
    ServerProcess server(profile.root, 5000);
    if (server.Url().empty()) {
        state.SkipWithError("dorvex-server did not start");
        return;
    }
    profile.PointAt(server.Url());
    if (!QueueReplies(profile.root / "files", 500)) state.SkipWithError("queueing failed");
    const std::string document = UploadDocument();
    const std::string endpoint = server.Url() + "mobile/index.php";
    dvx::String digest;
    dvx::MD5::Digest(std::string(dvx::server::kDemoPassword), digest);
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    curl_easy_setopt(curl.get(), CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    for (auto _ : state) {
        const std::string session = SessionId(Post(curl.get(), endpoint, "_ca=login&username=" +
            std::string(dvx::server::kDemoUser) + "&password=" + digest.ToUtf8()));
        const std::string body = "_m=tickets&_a=mobilepush&sessionid=" + session + "&xml=" + document;
        const auto started = Clock::now();
        const std::string verdicts = Post(curl.get(), endpoint, body);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
        if (session.empty() || verdicts.size() < 100) state.SkipWithError("the upload was not answered");
    }
    state.counters["document_MB"] = static_cast<double>(document.size()) / (1024 * 1024);
}
BENCHMARK(BM_PlainPostOf500Replies)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
