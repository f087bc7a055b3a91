// `dorvex sync` in the program a user starts: the synchronisation runs in the companion program,
// which holds the network code, with this process's command line unchanged. exec keeps the
// process, its streams and its exit status, so scripts and cron see no difference.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/SyncOutput.h"
#include "core/Paths.h"

#ifndef DVX_SYNC_PROGRAM
#error "DVX_SYNC_PROGRAM names the companion program"
#endif

namespace dvx::cli {
namespace {

// The words this process was started with, exactly as given.
std::vector<std::string> OwnCommandLine() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> words;
    for (std::string word; std::getline(in, word, '\0');) words.push_back(word);
    return words;
}

}  // namespace

int SyncCommand(Context& context, Options& options) {
    // A script reading --json gets its document whatever stops the synchronisation here.
    const bool json = options.Flag("--json");
    auto fail = [&](const std::string& cause, const std::string& next) {
        return SyncFailedBeforeStart(context, json, SyncFailure{0, cause, next});
    };
    std::vector<std::string> words = OwnCommandLine();
    if (words.empty()) return fail("the command line could not be read from /proc/self/cmdline", "");
    const std::string here = ExecutableDirectory().ToUtf8();
    const std::string installed = DVX_SYNC_PROGRAM_INSTALLED;
    // Beside this program in a build tree, in libexec once installed.
    const std::string candidates[] = {here + DVX_SYNC_PROGRAM, installed.front() == '/' ? installed : here + installed};
    context.terminal.Out().flush();
    std::cerr.flush();
    std::string tried;
    for (const std::string& program : candidates) {
        words[0] = program;
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        const int error = errno;
        if (error != ENOENT) {
            return fail("the synchronisation program " + program + " could not be started (" + std::strerror(error) + ")",
                        "install dorvex again");
        }
        tried += (tried.empty() ? "" : " nor ") + program;
    }
    return fail("the synchronisation program is missing (neither " + tried + " exists)", "install dorvex again");
}

}  // namespace dvx::cli
