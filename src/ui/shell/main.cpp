#include <csignal>

#include "shell/Program.h"

int main(int argc, char** argv) {
    // Past a file-size limit (ulimit -f) a write fails with EFBIG and the synchronisation reports
    // it, instead of the window dying half-way through a download.
    ::signal(SIGXFSZ, SIG_IGN);
    return DorvexMobile::RunProgram(argc, argv);
}
