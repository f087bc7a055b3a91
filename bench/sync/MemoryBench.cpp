// Peak memory and time of `dorvex sync` as its own process against `dorvex-server`, taken from
// wait4's ru_maxrss: a first download of 5,000 and of 50,000 tickets, a sync with nothing queued,
// and one that uploads 500 replies with a 100 KB file each. The upload's figures are set beside
// the empty sync's and the document's size, which is what it may add at most.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/Host.h"
#include "core/MD5.h"
#include "core/Settings.h"
#include "exchange/PushResults.h"
#include "exchange/SyncStatus.h"
#include "exchange/XMLMgr.h"
#include "server/Seed.h"
#include "store/DatabaseLifecycle.h"

extern char** environ;

namespace {

using namespace DorvexMobile;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

struct ChildEnd {
    int status = -1;         // exit status; -1 when it did not exit normally
    double seconds = 0;      // by the clock
    double cpuSeconds = 0;   // user and system
    double peakMB = 0;       // ru_maxrss
};

pid_t Spawn(const std::vector<std::string>& args, const fs::path& out) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

ChildEnd Wait(pid_t pid, Clock::time_point started) {
    ChildEnd end;
    int status = 0;
    rusage usage{};
    if (pid <= 0 || wait4(pid, &status, 0, &usage) != pid) return end;
    end.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    end.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    end.peakMB = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
    end.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return end;
}

ChildEnd Run(const std::vector<std::string>& args, const fs::path& out = "/dev/null") {
    const auto started = Clock::now();
    return Wait(Spawn(args, out), started);
}

// `dorvex-server --tickets N` as a child, stopped with the object.
class ServerProcess {
public:
    ServerProcess(const fs::path& root, int tickets) : log_(root / ("server-" + std::to_string(tickets) + ".log")) {
        pid_ = Spawn({DORVEX_SERVER_PATH, "--tickets", std::to_string(tickets), "--port", "0"}, log_);
        const auto deadline = Clock::now() + std::chrono::minutes(2);
        while (url_.empty() && Clock::now() < deadline && pid_ > 0) {
            std::ifstream in(log_);
            for (std::string line; std::getline(in, line);) {
                if (line.rfind("server address: ", 0) == 0) url_ = line.substr(16);
            }
            if (url_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~ServerProcess() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    const std::string& Url() const { return url_; }

private:
    fs::path log_;
    pid_t pid_ = -1;
    std::string url_;
};

// A private profile (settings and data) for the children, pointed at a server.
struct Profile {
    fs::path root;

    Profile() {
        root = fs::temp_directory_path() / ("dvx-memory-bench-" + std::to_string(getpid()));
        fs::create_directories(root);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    }
    ~Profile() { fs::remove_all(root); }

    // A fresh, empty database configured for the server.
    void PointAt(const std::string& url) const {
        dvx::String digest;
        dvx::MD5::Digest(std::string(dvx::server::kDemoPassword), digest);
        dvx::Settings::WriteString(dvx::Settings::kServerUrl, dvx::String::FromUtf8(url));
        dvx::Settings::WriteString(dvx::Settings::kUserName, dvx::String::FromUtf8(dvx::server::kDemoUser));
        dvx::Settings::WriteString(dvx::Settings::kPasswordDigest, digest);
        const dvx::String db = DefaultDatabasePath();
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(db.ToUtf8() + suffix);
        CreateSchema(db);
        WriteConfiguredPath(db);
    }

    static ChildEnd Sync() { return Run({DORVEX_PATH, "--yes", "sync"}); }
};

Profile& TheProfile() {
    static Profile profile;
    return profile;
}

void Report(benchmark::State& state, const ChildEnd& end) {
    if (end.status != 0) state.SkipWithError("dorvex sync failed");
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

// The size of the upload document the queue makes, built here as the sync will build it.
double DocumentMB() {
    dvx::SilentHost host;
    dvx::RequestBody document;
    SyncStatus status;
    {
        XMLMgrLock mgr;
        mgr->BuildPushDocument(document, status, nullptr, nullptr, host);
    }
    PushResultsLock()->Clear();
    return static_cast<double>(document.Size()) / (1024 * 1024);
}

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
        if (Profile::Sync().status != 0) state.SkipWithError("the first sync failed");
        if (replies > 0 && !QueueReplies(profile.root / "files", replies)) state.SkipWithError("queueing failed");
        state.counters["document_MB"] = DocumentMB();
        state.ResumeTiming();
        Report(state, Profile::Sync());
    }
}
BENCHMARK(BM_UploadPeak)->Arg(0)->Arg(500)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
