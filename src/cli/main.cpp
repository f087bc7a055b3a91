#include <signal.h>

#include <string>
#include <vector>

#include "cli/Command.h"

int main(int argc, char** argv) {
    // Past a file-size limit (ulimit -f) a write then fails with EFBIG and the command says which
    // one, instead of the process dying half-way through a synchronisation with no word.
    ::signal(SIGXFSZ, SIG_IGN);
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return dvx::cli::RunDorvex(arguments, dvx::cli::Terminal::Standard());
}
