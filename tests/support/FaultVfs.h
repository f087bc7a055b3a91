#pragma once
#include <sqlite3.h>

#include <atomic>

namespace dvx::test {

// The file operations a FaultVfs can make fail.
enum class FaultOperation {
    Write,  // xWrite of any file (database, journal, write-ahead log, temporary files)
    Sync,   // xSync of any file
    Lock,   // taking a lock: xLock of a file, or a lock on the write-ahead log's shared memory
};

// A SQLite VFS over the default "unix" one that counts the calls of one kind of file operation
// and makes the Nth fail with a chosen code (SQLITE_FULL for a full disk, SQLITE_IOERR_FSYNC,
// SQLITE_IOERR_LOCK, SQLITE_BUSY...). Registered as the default VFS for its lifetime, so every
// connection the engine opens in that time goes through it; every such connection must be
// closed before it is destroyed. Counting only runs while armed.
class FaultVfs {
public:
    FaultVfs();
    ~FaultVfs();
    FaultVfs(const FaultVfs&) = delete;
    FaultVfs& operator=(const FaultVfs&) = delete;

    // Fails the nth (from 1) call of operation from now on; with persistent, that call and every
    // later one fail, as a disk that stays full does.
    void Arm(FaultOperation operation, long nth, int code, bool persistent = false);
    // Stops counting and failing.
    void Disarm() noexcept;

    // Calls of the armed operation counted since Arm.
    long Calls() const noexcept { return calls_.load(); }
    // True when at least one call failed since Arm.
    bool Fired() const noexcept { return failures_.load() > 0; }

    // For the shim's functions: whether this call of operation fails, and with which code.
    int Intercept(FaultOperation operation) noexcept;
    sqlite3_vfs* Real() const noexcept { return real_; }

private:
    sqlite3_vfs vfs_{};
    sqlite3_vfs* real_ = nullptr;
    sqlite3_vfs* previousDefault_ = nullptr;
    std::atomic<bool> armed_{false};
    std::atomic<FaultOperation> operation_{FaultOperation::Write};
    std::atomic<long> nth_{0};
    std::atomic<long> calls_{0};
    std::atomic<long> failures_{0};
    std::atomic<int> code_{SQLITE_OK};
    std::atomic<bool> persistent_{false};
};

}  // namespace dvx::test
