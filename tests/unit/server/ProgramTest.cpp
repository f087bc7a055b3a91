// dorvex-server as a separate process: start, first line, one log line per request, signals.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "ServerTestSupport.h"
#include "server/Seed.h"

// Passed to posix_spawn so the server runs with the test's own environment.
extern char** environ;

namespace dvx::server {
namespace {

// The program with its standard output on a pipe; killed if a test leaves it running.
class Program {
public:
    // Spawns the binary at DORVEX_SERVER_PATH with args, with its standard output going into a
    // pipe whose read end the test keeps.
    explicit Program(std::vector<std::string> args) {
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // In the child the pipe's write end becomes standard output and the read end is closed, so
        // the child holds no reader of its own.
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        // argv[0] is the program path, by the usual convention.
        args.insert(args.begin(), DORVEX_SERVER_PATH);
        std::vector<char*> argv;
        // argv points into the strings of args itself, so args must outlive the posix_spawn call;
        // as a parameter of this constructor, it does.
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int rc = posix_spawn(&pid_, DORVEX_SERVER_PATH, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent drops its write end so that once the child's output closes, read returns 0
        // instead of blocking forever.
        close(fds[1]);
        out_ = fds[0];
        if (rc != 0) throw std::runtime_error("spawn failed");
    }
    // A process Wait has already reaped has pid_ -1 and is not signalled or waited for again.
    ~Program() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(out_);
    }

    // The next line of output, or "" when none comes before the deadline.
    std::string Line(std::chrono::seconds limit = std::chrono::seconds(10)) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            // Lines already in buffer_ are returned first; the method reads from the pipe only
            // when no newline is buffered.
            size_t end = buffer_.find('\n');
            if (end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{out_, POLLIN, 0};
            // A deadline already passed, a poll timeout and a poll error all give the empty line.
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return "";
            char chunk[4096];
            ssize_t n = read(out_, chunk, sizeof chunk);
            // A read of 0 means every writer of the pipe has closed it.
            if (n <= 0) return "";
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }

    // The exit status after the process ends by itself, or -1 past the deadline.
    int Wait(std::chrono::seconds limit = std::chrono::seconds(10)) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            // WNOHANG makes each check return at once; between checks the loop sleeps 5 ms through
            // a poll with no descriptors.
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                // An exit by signal is reported as 128 plus the signal number, the shell's
                // convention, e.g. SIGTERM (15) gives 143.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            poll(nullptr, 0, 5);
        }
        return -1;
    }

    void Signal(int number) { kill(pid_, number); }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
};

TEST(ServerProgram, AnnouncesPortAndLoginLogsRequestsAndStopsOnSignals) {
    // Each signal gets its own fresh server process, so both stop paths are checked from the same
    // start.
    for (int signal : {SIGTERM, SIGINT}) {
        // Port 0 lets the server pick a free port, which it then reports in its first line.
        Program program({"--tickets", "3", "--port", "0"});
        std::string first = program.Line();
        ASSERT_EQ(first.rfind("listening on 127.0.0.1:", 0), 0u) << first;
        // The port is the text after the last ':' of the first line.
        std::string port = first.substr(first.rfind(':') + 1);
        ASSERT_GT(std::stoi(port), 0);
        EXPECT_EQ(program.Line(), "server address: http://127.0.0.1:" + port + "/");
        EXPECT_EQ(program.Line(), std::string("user name: ") + kDemoUser);
        EXPECT_EQ(program.Line(), std::string("password: ") + kDemoPassword);

        std::string url = "http://127.0.0.1:" + port + "/mobile/index.php";
        std::string answer = test::BodyOf(test::Post(url, test::LoginBody(kDemoUser, kDemoPassword)).body);
        EXPECT_NE(answer.find("<sessionid>"), std::string::npos);
        // A single request yields exactly one log line, read right after its answer.
        std::string log = program.Line();
        EXPECT_NE(log.find("login"), std::string::npos) << log;

        program.Signal(signal);
        EXPECT_NE(program.Line().find("stopping"), std::string::npos);
        // Status 0 means the signal led to an orderly exit; death by the signal would show as 128
        // plus its number.
        EXPECT_EQ(program.Wait(), 0);
    }
}

TEST(ServerProgram, FaultsGivenAtStartApply) {
    // expire@login with no count applies to one request only. The first login is refused with
    // "-1", and the second succeeds.
    Program program({"--faults", "expire@login", "--port", "0"});
    std::string first = program.Line();
    std::string url = "http://127.0.0.1:" + first.substr(first.rfind(':') + 1) + "/mobile/index.php";
    EXPECT_EQ(test::BodyOf(test::Post(url, test::LoginBody(kDemoUser, kDemoPassword)).body), "-1");
    EXPECT_NE(test::BodyOf(test::Post(url, test::LoginBody(kDemoUser, kDemoPassword)).body), "-1");
}

TEST(ServerProgram, RefusesBadArguments) {
    // Each list breaks the command line in one way: a non-numeric port, an unknown fault, a
    // non-numeric seed, an unknown option, an option with no value, and a certificate given
    // without a key.
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {"--port", "http"}, {"--faults", "explode"}, {"--seed", "huge"}, {"--colour", "red"}, {"--port"},
             {"--tls-cert", "only-a-cert.pem"}}) {
        Program program(args);
        EXPECT_NE(program.Wait(), 0) << args[0];
    }
}

}  // namespace
}  // namespace dvx::server
