/*
 * Starts and supervises the programs an integration test runs. ChildProcess spawns a program with
 * standard input read from a file holding the given input and with standard output and error
 * written to files, then polls waitpid for its status and rereads those files on demand.
 * ServerProcess starts the server on port 0 and polls its output until it names its address.
 * Profile builds an environment rooted in a temporary directory and runs the client there, either
 * to completion (Run, RunThrough) or in the background (Start). PointAt needs a constructed
 * ServerProcess, which is one that has already started.
 */
#include "Processes.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include <httplib.h>

extern char** environ;

namespace dvx::integration {
namespace {

using namespace std::chrono_literals;

// A file that cannot be opened yields an empty string, since the stream iterators then give an
// empty range.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The value after "label" on a whole line of text; empty while that line is not complete.
std::string LineValue(const std::string& text, const std::string& label) {
    const std::size_t at = text.find(label);
    if (at == std::string::npos) return {};
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) return {};
    return text.substr(at + label.size(), end - at - label.size());
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                           const std::filesystem::path& outputDir, const std::string& input) {
    // The counter is shared by all children in the test process, so children that share one
    // outputDir get their own files: the third child started uses out2, err2 and in2.
    static std::atomic<int> count{0};
    const std::string tag = std::to_string(count++);
    out_ = outputDir / ("out" + tag);
    err_ = outputDir / ("err" + tag);
    const auto in = outputDir / ("in" + tag);
    // The input goes into a file that becomes the child's standard input, so the child reads end
    // of file right after it. An empty input gives an empty standard input.
    std::ofstream(in, std::ios::binary) << input;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    // The pointers refer to the strings in arguments and environment, which stay alive until
    // posix_spawn returns.
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    // The child gets only these entries, not the test's own environment. ServerProcess passes
    // none.
    envp.push_back(nullptr);
    // The child starts with SIGINT at its default, whatever the test runner does with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // The empty mask keeps the child from inheriting any signal the runner has blocked.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    // posix_spawn does no PATH search, so arguments[0] must be a path to the program. It reports
    // failure through its return value, not errno.
    const int error = posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::runtime_error("cannot start " + arguments[0]);
}

ChildProcess::~ChildProcess() {
    // Once status_ is set the child has been reaped, so it is not signalled again. Otherwise
    // waitpid reaps it after the kill, leaving no zombie.
    if (!status_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
}

void ChildProcess::Signal(int signal) {
    if (!status_) kill(pid_, signal);
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!status_) {
        int status = 0;
        // WNOHANG makes this a poll every 5 ms. A timeout of 0 ms checks once.
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            // Example: exit(3) gives 3, death by SIGKILL (9) gives 137, and SIGINT (2) gives 130.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(5ms);
    }
    return status_;
}

std::string ChildProcess::Out() const { return ReadFile(out_); }
std::string ChildProcess::Err() const { return ReadFile(err_); }

bool ChildProcess::WaitForErr(const std::string& text, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (Err().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

ServerProcess::ServerProcess(std::vector<std::string> extra) {
    // Port 0: the server takes a free port and names it, with its address, in its first lines.
    std::vector<std::string> arguments{DORVEX_SERVER_PATH, "--seed", "demo", "--host", "127.0.0.1", "--port", "0"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    process_ = std::make_unique<ChildProcess>(arguments, std::vector<std::string>{}, dir_.Path());
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // The loop stops at the first complete address line, after 10 s, or as soon as the server has
    // exited.
    while (url_.empty() && std::chrono::steady_clock::now() < deadline && !process_->Wait(0ms)) {
        const std::string out = process_->Out();
        const std::string listening = LineValue(out, "listening on ");
        url_ = LineValue(out, "server address: ");
        if (!url_.empty()) port_ = std::stoi(listening.substr(listening.rfind(':') + 1));
        else std::this_thread::sleep_for(5ms);
    }
    if (url_.empty()) {
        throw std::runtime_error("dorvex-server did not start: " + process_->Err());
    }
}

ServerProcess::~ServerProcess() {
    if (process_) {
        process_->Signal(SIGTERM);
        // If the server is still running after SIGKILL, ChildProcess's destructor kills it again
        // and reaps it when process_ is released.
        if (!process_->Wait(5s)) process_->Signal(SIGKILL);
    }
}

std::string ServerProcess::Control(const std::string& method, const std::string& path, const std::string& body) {
    // The check is a starts-with test. The control client below speaks plain HTTP only.
    if (url_.rfind("https:", 0) == 0) throw std::logic_error("control requests go to plain servers only");
    httplib::Client client("127.0.0.1", port_);
    // Any method other than "GET" is sent as a POST.
    auto result = method == "GET" ? client.Get(path) : client.Post(path, body, "text/plain");
    if (!result || result->status != 200) throw std::runtime_error("control request " + path + " failed");
    return result->body;
}

// The work folder is each child's working directory, and it also holds its in, out and err files.
Profile::Profile() { std::filesystem::create_directories(dir_.Path() / "work"); }

std::vector<std::string> Profile::Environment() const {
    // HOME and both XDG folders point into the temporary directory, so the client keeps its
    // settings and data there. Entries added with AddEnvironment follow.
    std::vector<std::string> env{"XDG_CONFIG_HOME=" + (dir_.Path() / "config").string(),
                                 "XDG_DATA_HOME=" + (dir_.Path() / "data").string(), "HOME=" + dir_.Path().string(),
                                 "PATH=/usr/bin:/bin"};
    env.insert(env.end(), extra_.begin(), extra_.end());
    return env;
}

RunResult Profile::Run(const std::vector<std::string>& arguments, const std::string& input, std::chrono::seconds timeout) {
    return Launch({}, arguments, input, timeout);
}

RunResult Profile::RunThrough(const std::vector<std::string>& wrapper, const std::vector<std::string>& arguments,
                              std::chrono::seconds timeout) {
    return Launch(wrapper, arguments, "", timeout);
}

RunResult Profile::Launch(const std::vector<std::string>& wrapper, const std::vector<std::string>& arguments,
                          const std::string& input, std::chrono::seconds timeout) {
    std::vector<std::string> argv = wrapper;
    argv.push_back(DORVEX_PATH);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ChildProcess child(argv, Environment(), dir_.Path() / "work", input);
    RunResult result;
    const auto status = child.Wait(timeout);
    // -1 means the run did not end within timeout. The output is read first; then child's
    // destructor kills it when Launch returns.
    result.status = status ? *status : -1;
    result.out = child.Out();
    result.err = child.Err();
    ++runs_;
    return result;
}

std::unique_ptr<ChildProcess> Profile::Start(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{DORVEX_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return std::make_unique<ChildProcess>(argv, Environment(), dir_.Path() / "work");
}

void Profile::PointAt(const ServerProcess& server) {
    // The results of these runs are not checked. The password reaches the client on standard
    // input.
    Run({"config", "set", "url", server.Url()});
    Run({"config", "set", "user", "demo"});
    Run({"config", "password"}, "demo\n");
}

}  // namespace dvx::integration
