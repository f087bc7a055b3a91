/*
 * Runs each measured program as a child process whose standard output goes into a pipe, timed from
 * just before the spawn. While it runs, a watcher thread samples its resident peak and, when
 * asked, its disk use every 5 ms, and the main thread drains the pipe, taking the first successful
 * read as the moment of the report. Once the output ends, the child is waited for without being
 * reaped, so that its last peak can still be read, and only then reaped with wait4 for its CPU
 * time and status. PinProcessors has to run before Run for pinning to apply, because Run only
 * switches affinity around the spawn when g_pinned is set.
 */
#include "MeasuredRun.h"

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>

extern char** environ;

namespace closing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Filled by PinProcessors. Afterwards g_self holds only the second allowed processor and
// g_children only the first; both are used only while g_pinned is true.
cpu_set_t g_children, g_self;
bool g_pinned = false;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// User and system time of a running process, from /proc (clock ticks).
double ProcCpu(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The search is from the last ')' because the command name in parentheses can itself hold
    // spaces or parentheses. The remaining fields start two characters after it, and numbering
    // begins at 3 there, so utime and stime are fields 14 and 15. Text that cannot be read, as for
    // a process already gone, gives -1.
    const std::size_t paren = text.rfind(')');
    if (paren == std::string::npos) return -1;
    std::istringstream fields(text.substr(paren + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) utime = std::stod(field);
        if (i == 15) {
            stime = std::stod(field);
            break;
        }
    }
    // Ticks are turned into seconds, for example 250 ticks at 100 ticks per second gives 2.5 s.
    return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double VmHwmMB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        // VmHWM is given in kB, so dividing by 1024 gives MB. The result is 0 when the file or the
        // line is missing.
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

// Blocks held by the files under folder and by the deleted files the process keeps open (a
// nameless spool file), each file counted once.
double DiskMB(pid_t pid, const fs::path& folder) {
    // Keyed by device and inode, so a file found both by name and through an open descriptor
    // counts only once. st_blocks is in 512-byte units.
    std::map<std::pair<dev_t, ino_t>, blkcnt_t> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) files[{st.st_dev, st.st_ino}] = st.st_blocks;
    }
    const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
    for (auto it = fs::directory_iterator(fds, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        struct stat st {};
        // stat follows the descriptor link to the open file, and st_nlink == 0 keeps only files
        // that no longer have a name, since named ones are expected from the folder walk.
        if (::stat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 0)
            files[{st.st_dev, st.st_ino}] = st.st_blocks;
    }
    double bytes = 0;
    for (const auto& [file, blocks] : files) bytes += static_cast<double>(blocks) * 512;
    return bytes / (1024 * 1024);
}

}  // namespace

Measure Run(const std::vector<std::string>& args, const fs::path& watched) {
    Measure m;
    int out[2];
    // On failure the default Measure is returned, with status -1 and the report figures at -1.
    if (pipe2(out, O_CLOEXEC) != 0) return m;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // A child takes the affinity of the thread that starts it.
    if (g_pinned) sched_setaffinity(0, sizeof g_children, &g_children);
    pid_t pid = -1;
    const auto started = Clock::now();
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    // Puts this thread back on the second processor straight after the spawn, so the draining and
    // the watcher stay off the child's processor.
    if (g_pinned) sched_setaffinity(0, sizeof g_self, &g_self);
    posix_spawn_file_actions_destroy(&actions);
    // Closing the write end here matters: once the child closes its output, read can return 0 and
    // the loop can end.
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        std::cerr << "closing_table: cannot start " << args[0] << "\n";
        return m;
    }
    std::atomic<bool> done{false};
    // The watcher writes only peakMB and peakDiskMB, and the main thread writes the report and
    // final fields, so the two threads share m without writing the same member until join.
    std::thread watcher([&] {
        while (!done) {
            m.peakMB = std::max(m.peakMB, VmHwmMB(pid));
            if (!watched.empty()) m.peakDiskMB = std::max(m.peakDiskMB, DiskMB(pid, watched));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    char buffer[65536];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        // Only the first read sets these. A program that writes nothing leaves them at -1, and
        // Keep then records no report figures.
        if (m.reportWall < 0) {
            m.reportCpu = ProcCpu(pid);
            m.reportWall = Seconds(Clock::now() - started);
        }
    }
    close(out[0]);
    int status = 0;
    rusage usage{};
    // The watcher reads the last peak of a process that has ended but is not yet reaped.
    siginfo_t info{};
    // WNOWAIT leaves the child unreaped, so /proc/pid/status can still be read for the final VmHWM
    // below.
    waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
    done = true;
    watcher.join();
    m.peakMB = std::max(m.peakMB, VmHwmMB(pid));
    wait4(pid, &status, 0, &usage);
    m.wall = Seconds(Clock::now() - started);
    // Seconds and microseconds are summed separately, for example 1 s + 600000 µs and 0 s + 700000
    // µs give 1 + 1.3 = 2.3 s.
    m.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // A child ended by a signal is recorded as -1.
    m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return m;
}

void PinProcessors() {
    // With fewer than two processors allowed, nothing is pinned and g_pinned stays false.
    if (std::thread::hardware_concurrency() < 2 || sched_getaffinity(0, sizeof g_self, &g_self) != 0 ||
        CPU_COUNT(&g_self) < 2)
        return;
    int first = -1, second = -1;
    // Takes the two lowest allowed processor numbers, for example {2, 5, 7} gives first 2 and
    // second 5.
    for (int c = 0; c < CPU_SETSIZE && second < 0; ++c) {
        if (!CPU_ISSET(c, &g_self)) continue;
        (first < 0 ? first : second) = c;
    }
    CPU_ZERO(&g_children);
    CPU_SET(first, &g_children);
    CPU_ZERO(&g_self);
    CPU_SET(second, &g_self);
    // Set only if moving this process succeeded; Run relies on it before changing any affinity.
    g_pinned = sched_setaffinity(0, sizeof g_self, &g_self) == 0;
}

bool Pinned() { return g_pinned; }

}  // namespace closing
