#pragma once
#include <sys/types.h>

#include <string>

namespace dvx::test {

// Another process holding a database as a synchronisation's import does, for as long as a test
// needs (see HoldImport.cpp). The constructor returns once it holds; the destructor ends it.
class ImportHold {
public:
    enum class Kind {
        Synchronisation,  // the synchronisation lock and SQLite's write lock
        OtherWriter,      // SQLite's write lock alone
        LockOnly,         // the synchronisation lock alone, as while an upload's answer is awaited
    };

    ImportHold(const std::string& database, Kind kind);
    ~ImportHold();
    ImportHold(const ImportHold&) = delete;
    ImportHold& operator=(const ImportHold&) = delete;

    // False when the process did not come to hold the database.
    bool Holding() const { return holding_; }
    pid_t Pid() const { return pid_; }
    // Commits and waits for the process to end; true when it committed.
    bool Commit();

private:
    pid_t pid_ = -1;
    bool holding_ = false;
};

}  // namespace dvx::test
