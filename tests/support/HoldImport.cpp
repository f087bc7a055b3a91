// dvx_import_hold [--writer-only|--lock-only] DATABASE
//
// To a program writing the same database this looks like a synchronisation importing a large
// download: it takes the synchronisation lock, then SQLite's write lock, writes "held" on standard
// error and keeps both until SIGUSR1, then commits and exits 0. With --writer-only it is a writer
// of any other kind: SQLite's write lock alone. With --lock-only it is a synchronisation that
// writes nothing meanwhile, as one waiting for the server's answer to its upload.
#include <signal.h>
#include <sqlite3.h>
#include <sys/prctl.h>

#include <cstdio>
#include <string>

#include "store/SyncLock.h"

int main(int argc, char** argv) {
    const bool writerOnly = argc == 3 && std::string(argv[1]) == "--writer-only";
    const bool lockOnly = argc == 3 && std::string(argv[1]) == "--lock-only";
    if (argc != (writerOnly || lockOnly ? 3 : 2)) {
        std::fprintf(stderr, "usage: dvx_import_hold [--writer-only|--lock-only] DATABASE\n");
        return 2;
    }
    const std::string path = argv[argc - 1];
    // A test that dies takes its holder along.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    sigset_t release;
    sigemptyset(&release);
    sigaddset(&release, SIGUSR1);
    sigprocmask(SIG_BLOCK, &release, nullptr);

    DorvexMobile::SyncLock lock;
    if (!writerOnly && lock.TryAcquire(dvx::String::FromUtf8(path)) != DorvexMobile::SyncLock::Outcome::Acquired) {
        std::fprintf(stderr, "the synchronisation lock is not to be had\n");
        return 1;
    }
    if (lockOnly) {
        std::fprintf(stderr, "held\n");
        std::fflush(stderr);
        int signal = 0;
        sigwait(&release, &signal);
        return 0;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return 1;
    sqlite3_busy_timeout(db, 10000);
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "no write lock: %s\n", sqlite3_errmsg(db));
        return 1;
    }
    std::fprintf(stderr, "held\n");
    std::fflush(stderr);
    int signal = 0;
    sigwait(&release, &signal);
    const int committed = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return committed == SQLITE_OK ? 0 : 1;
}
