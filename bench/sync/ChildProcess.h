#pragma once
// Child processes for the benchmarks that run the real programs: `dorvex` and `dorvex-server`,
// each timed and measured by wait4, and a private profile the children share.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "DemoExchange.h"
#include "store/DatabaseLifecycle.h"

extern char** environ;

namespace bench {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

struct ChildEnd {
    int status = -1;         // exit status; -1 when it did not exit normally
    double seconds = 0;      // by the clock
    double cpuSeconds = 0;   // user and system
    double peakMB = 0;       // ru_maxrss
};

// fork and exec, not posix_spawn: a child started by vfork inherits the parent's peak memory as
// its own (the kernel keeps the peak of the memory it leaves at exec), and would report the
// benchmark's peak instead of the program's. After fork it starts from the parent's current
// memory, which ParentMB says and is kept far below the programs' peaks.
inline pid_t Spawn(const std::vector<std::string>& args, const fs::path& out) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string outPath = out.string();
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // Only calls that are safe between fork and exec in a program with threads.
    const int outFd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int nullFd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (outFd < 0 || nullFd < 0 || dup2(outFd, 1) < 0 || dup2(nullFd, 2) < 0) _exit(127);
    execve(argv[0], argv.data(), environ);
    _exit(127);
}

// The benchmark's own resident memory now, in megabytes.
inline double ParentMB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

inline ChildEnd Wait(pid_t pid, Clock::time_point started) {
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

inline ChildEnd Run(const std::vector<std::string>& args, const fs::path& out = "/dev/null") {
    const auto started = Clock::now();
    return Wait(Spawn(args, out), started);
}

// `dorvex-server --tickets N` as a child, stopped with the object.
class ServerProcess {
public:
    // Each server its own log, so an address is never read from an earlier one's.
    ServerProcess(const fs::path& root, int tickets) : log_(root / ("server-" + std::to_string(++started_) + ".log")) {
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
    static inline int started_ = 0;
    fs::path log_;
    pid_t pid_ = -1;
    std::string url_;
};

// A private profile (settings and data) for the children, pointed at a server.
struct Profile {
    fs::path root;

    Profile() {
        root = fs::temp_directory_path() / ("dvx-process-bench-" + std::to_string(getpid()));
        fs::create_directories(root);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    }
    ~Profile() { fs::remove_all(root); }

    // A fresh, empty database configured for the server, in an empty data folder: nothing an
    // earlier run left beside the database (its side and search files) is found.
    void PointAt(const std::string& url) const {
        PointSettingsAt(url);
        fs::remove_all(root / "data");
        const dvx::String db = DorvexMobile::DefaultDatabasePath();
        DorvexMobile::CreateSchema(db);
        DorvexMobile::WriteConfiguredPath(db);
    }

    static ChildEnd Sync() { return Run({DORVEX_PATH, "--yes", "sync"}); }
};

inline Profile& TheProfile() {
    static Profile profile;
    return profile;
}

}  // namespace bench
