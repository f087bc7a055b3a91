/*
 * Starts the helper at DVX_IMPORT_HOLD_PATH with the database path and an option chosen by the
 * kind. It reads the helper's standard error through a pipe until "held" appears or the pipe
 * closes, and keeps the pid. The destructor kills and reaps a process still running; Commit
 * signals it to commit and reaps it, after which the destructor does nothing.
 */
#include "ImportHold.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace dvx::test {

ImportHold::ImportHold(const std::string& database, Kind kind) {
    int err[2];
    // If no pipe can be made, nothing is started: pid_ stays -1 and Holding is false.
    if (::pipe(err) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // The child keeps only the write end, as its standard error.
    posix_spawn_file_actions_addclose(&actions, err[0]);
    std::string program = DVX_IMPORT_HOLD_PATH;
    std::string writerOnly = "--writer-only";
    std::string lockOnly = "--lock-only";
    std::string path = database;
    // argv needs non-const char*, so these are local copies whose data lives until posix_spawn
    // returns.
    std::vector<char*> argv{program.data()};
    if (kind == Kind::OtherWriter) argv.push_back(writerOnly.data());
    if (kind == Kind::LockOnly) argv.push_back(lockOnly.data());
    argv.push_back(path.data());
    argv.push_back(nullptr);
    // On failure pid_ becomes -1, so neither the destructor nor Commit signals anything.
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(err[1]);
    // "held", or the end of its standard error when it gave up.
    std::string said;
    // The parent's write end is closed above, so once the child exits, or never started, read
    // returns 0 and the loop ends.
    char c = 0;
    while (said.find("held\n") == std::string::npos && ::read(err[0], &c, 1) == 1) said += c;
    ::close(err[0]);
    holding_ = pid_ > 0 && said.find("held\n") != std::string::npos;
}

ImportHold::~ImportHold() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

bool ImportHold::Commit() {
    if (pid_ <= 0) return false;
    ::kill(pid_, SIGUSR1);
    int status = 0;
    // ended is false unless waitpid reaped this child. pid_ is cleared either way, so a second
    // Commit returns false and the destructor skips the kill.
    const bool ended = ::waitpid(pid_, &status, 0) == pid_;
    pid_ = -1;
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace dvx::test
