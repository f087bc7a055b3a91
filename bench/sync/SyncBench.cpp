// `dorvex sync` of 5,000 tickets from the reference server on loopback, and where its time goes.
// The server keeps its last answer while the desk is unchanged, so a warm-up sync fills that
// cache before anything is timed: every timed sync, and the plain client beside them, gets the
// same cached bytes, and the server's one-off render is credited to none of them. The figure to
// compare with is the plain client's exchange here plus the import baseline's work on the bytes.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

#include "DemoExchange.h"
#include "core/Host.h"
#include "server/HelpDeskServer.h"
#include "exchange/SyncStatus.h"
#include "exchange/XMLMgr.h"
#include "store/DatabaseLifecycle.h"
#include "sync/ProgressSink.h"
#include "sync/SideFileRefresh.h"
#include "sync/Stages.h"

extern char** environ;

namespace {

using namespace DorvexMobile;
using Clock = std::chrono::steady_clock;
constexpr int kTickets = 5000;

// One server and one profile for the whole run.
struct Setup {
    std::filesystem::path root;
    std::unique_ptr<dvx::server::HelpDeskServer> server;
    std::string url;

    Setup() {
        root = std::filesystem::temp_directory_path() / ("dvx-sync-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(root);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        server = std::make_unique<dvx::server::HelpDeskServer>();  // loopback, a free port
        server->SeedGenerated(kTickets);
        server->Start();
        url = server->Url();
        bench::PointSettingsAt(url);
        FreshDatabase();
        WarmUp();
    }
    void FreshDatabase() const {
        const dvx::String db = DefaultDatabasePath();
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(db.ToUtf8() + suffix);
        CreateSchema(db);
        WriteConfiguredPath(db);
    }
    // One untimed sync: the server renders its answer once and keeps it.
    static void WarmUp();
    ~Setup() {
        server->Stop();
        std::filesystem::remove_all(root);
    }
};

Setup& TheSetup() {
    static Setup setup;
    return setup;
}

// Marks the moments a sync moves on: stage changes and the download's phases.
class TimingView final : public SyncView {
public:
    void Attach(const DMNetworkEventSink& sink) { sink_ = &sink; }
    void ShowStatus(const dvx::String& text) override {
        const std::string s = text.ToUtf8();
        const int stage = sink_->GetStage();
        std::string phase = "stage" + std::to_string(stage);
        if (stage == kStageSynchronizeTickets) {
            if (s.rfind("Downloading", 0) == 0) phase = "stage3_receive";
            if (s.rfind("Decompressing", 0) == 0) phase = "stage3_inflate";
            if (s.rfind("Parsing", 0) == 0 || s.rfind("Flushing", 0) == 0) phase = "stage3_import";
        }
        Mark(phase);
    }
    void ShowPercent(std::int64_t) override {}
    void ClearPercent() override {}
    void RestoreMainWindow() override { Mark("end"); }
    void EndSynchronization(const SyncReport&) override {}
    void ReloadTicketList() override {}

    void Start() { Mark("stage1"); }
    // Seconds spent in each phase, a phase running until the next one starts.
    std::map<std::string, double> Phases() {
        std::lock_guard lock(mutex_);
        std::map<std::string, double> phases;
        for (std::size_t i = 0; i + 1 < marks_.size(); ++i) {
            phases[marks_[i].first] += std::chrono::duration<double>(marks_[i + 1].second - marks_[i].second).count();
        }
        return phases;
    }

private:
    void Mark(const std::string& phase) {
        std::lock_guard lock(mutex_);
        if (!marks_.empty() && marks_.back().first == phase) return;
        marks_.emplace_back(phase, Clock::now());
    }
    const DMNetworkEventSink* sink_ = nullptr;
    std::mutex mutex_;
    std::vector<std::pair<std::string, Clock::time_point>> marks_;
};

// One sync through the engine, as `dorvex sync` runs it; adds each phase's seconds to phases.
bool EngineSync(std::map<std::string, double>* phases) {
    dvx::SilentHost host;
    TimingView view;
    ProgressSink sink(host, view, DefaultStages());
    view.Attach(sink);
    view.Start();
    sink.Start();
    sink.WaitUntilIdle(std::chrono::minutes(5));
    if (phases) {
        for (const auto& [phase, seconds] : view.Phases()) (*phases)[phase] += seconds;
    }
    return sink.LastEnd() == SyncEnd::Completed;
}

void Setup::WarmUp() { EngineSync(nullptr); }

// The engine's sync with the time of each phase as counters. Argument 0: a first sync into an
// empty database; 1: a second sync with nothing changed.
void BM_EngineSync5000(benchmark::State& state) {
    Setup& setup = TheSetup();
    const bool first = state.range(0) == 0;
    std::map<std::string, double> total;
    for (auto _ : state) {
        state.PauseTiming();
        if (first) setup.FreshDatabase();
        state.ResumeTiming();
        if (!EngineSync(&total)) state.SkipWithError("the sync did not complete");
        // What follows a sync once its result is shown (the checkpoint of the download's log,
        // the search index), as the window and `dorvex sync` run it: the clock keeps running,
        // as the user's machine keeps working; its share is a counter of its own.
        const auto after = Clock::now();
        dvx::String path, error;
        if (!ReadConfiguredPath(path) || !RefreshSideFile(path, error)) state.SkipWithError("the refresh failed");
        total["after_result"] += std::chrono::duration<double>(Clock::now() - after).count();
    }
    for (const auto& [phase, seconds] : total) {
        state.counters[phase + "_ms"] = benchmark::Counter(seconds * 1000 / static_cast<double>(state.iterations()));
    }
}
BENCHMARK(BM_EngineSync5000)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// The real program: `dorvex --yes sync` in its own process against the same server, a second
// sync with nothing changed.
void BM_DorvexSyncProcess5000(benchmark::State& state) {
    TheSetup();
    for (auto _ : state) {
        pid_t pid = -1;
        char* argv[] = {const_cast<char*>(DORVEX_PATH), const_cast<char*>("--yes"), const_cast<char*>("sync"), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) != 0) {
            state.SkipWithError("dorvex cannot be started");
            break;
        }
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("dorvex sync failed");
    }
}
BENCHMARK(BM_DorvexSyncProcess5000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The plain client's part of the baseline: the four requests of a sync with libcurl, the
// download taking the server's cached answer as bytes, nothing decoded.
void BM_PlainClientGetsCachedAnswer5000(benchmark::State& state) {
    Setup& setup = TheSetup();
    const std::string endpoint = setup.url + "mobile/index.php";
    const std::string fetch = bench::EngineFetchDocument();
    const bench::CurlHandle curl = bench::PlainCurl();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const bench::PlainExchange exchange =
            bench::PlainSync(curl.get(), endpoint, bench::kEmptyUpload, fetch);
        if (exchange.session.empty()) state.SkipWithError("no session");
        bytes = exchange.desk.size();
        if (bytes < 1000) state.SkipWithError("no download");
    }
    state.counters["answer_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PlainClientGetsCachedAnswer5000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
