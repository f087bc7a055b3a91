#pragma once
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "TempDir.h"

namespace dvx::integration {

// A program started by a test, with its output in files. The destructor kills and reaps it if
// it still runs.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                 const std::filesystem::path& outputDir, const std::string& input = "");
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void Signal(int signal);
    pid_t Pid() const { return pid_; }
    // The exit status (128 + signal when killed); nothing when it is still running at the deadline.
    std::optional<int> Wait(std::chrono::milliseconds timeout);
    std::string Out() const;
    std::string Err() const;
    // Waits until standard error contains text; false at the deadline.
    bool WaitForErr(const std::string& text, std::chrono::milliseconds timeout) const;

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::filesystem::path out_, err_;
};

struct RunResult {
    int status = -1;
    std::string out, err;
};

// A demo desk in its own dorvex-server process on a free loopback port. The constructor throws
// when the server does not start.
class ServerProcess {
public:
    // extra: more arguments (--faults, --tls-cert ...). With a certificate the server speaks
    // HTTPS only, at 127.0.0.1, the address the certificate must name.
    explicit ServerProcess(std::vector<std::string> extra = {});
    ~ServerProcess();

    // "http://127.0.0.1:PORT/" or "https://127.0.0.1:PORT/", as the server names itself.
    const std::string& Url() const { return url_; }
    // The loopback control path of a plain server: GET or POST, the answer's body.
    std::string Control(const std::string& method, const std::string& path, const std::string& body = "");

private:
    dvx::test::TempDir dir_;
    std::unique_ptr<ChildProcess> process_;
    std::string url_;
    int port_ = 0;
};

// A private profile (settings and data folders) and the means to run dorvex in it.
class Profile {
public:
    Profile();
    const std::filesystem::path& Root() const { return dir_.Path(); }
    std::filesystem::path DataDir() const { return dir_.Path() / "data" / "DorvexMobile"; }
    std::vector<std::string> Environment() const;
    // Extra environment for every later run ("NAME=value").
    void AddEnvironment(const std::string& entry) { extra_.push_back(entry); }

    RunResult Run(const std::vector<std::string>& arguments, const std::string& input = "",
                  std::chrono::seconds timeout = std::chrono::seconds(60));
    // The same, dorvex started by wrapper (a program and its arguments, such as a shell that sets
    // a limit first, or a program that changes the user).
    RunResult RunThrough(const std::vector<std::string>& wrapper, const std::vector<std::string>& arguments,
                         std::chrono::seconds timeout = std::chrono::seconds(60));
    std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& arguments);
    // url, user demo, password demo, and a database created on the first sync.
    void PointAt(const ServerProcess& server);

private:
    RunResult Launch(const std::vector<std::string>& wrapper, const std::vector<std::string>& arguments,
                     const std::string& input, std::chrono::seconds timeout);

    dvx::test::TempDir dir_;
    std::vector<std::string> extra_;
    int runs_ = 0;
};

}  // namespace dvx::integration
