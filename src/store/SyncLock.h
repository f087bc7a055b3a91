#pragma once
#include <sys/types.h>

#include "core/String.h"

namespace DorvexMobile {

// One synchronisation at a time per database file, across processes (the window, a cron job and
// a person at a terminal): an flock on the database file itself, held for the whole
// synchronisation. Every path to the file (a symbolic or hard link) meets the same lock, no file
// beside it carries it, and the kernel drops it with its holder, so a crashed process never
// blocks.
class SyncLock {
public:
    enum class Outcome {
        Acquired,  // this object holds the lock until Release or destruction
        Held,      // another synchronisation holds it; HolderPid names its process
        Failed,    // the database file could not be opened for it; Error says why
    };

    SyncLock() noexcept = default;
    ~SyncLock();
    SyncLock(const SyncLock&) = delete;
    SyncLock& operator=(const SyncLock&) = delete;
    SyncLock(SyncLock&& other) noexcept;
    SyncLock& operator=(SyncLock&& other) noexcept;

    // Tries once, without waiting, for the database at databasePath, which must exist.
    Outcome TryAcquire(const dvx::String& databasePath);
    void Release() noexcept;
    bool IsHeld() const noexcept { return held_; }
    // After Held: the holder's process id, 0 when it could not be learnt.
    pid_t HolderPid() const noexcept { return holder_; }
    // After Failed: the system's error code.
    int Error() const noexcept { return error_; }

    // The process whose synchronisation holds the lock of the database at databasePath, learnt
    // without taking it; 0 when none holds it or its holder cannot be learnt.
    static pid_t Holder(const dvx::String& databasePath);

    // The file that carries the lock of a database: the database file itself.
    static dvx::String LockPath(const dvx::String& databasePath);
    // "The synchronisation lock '%s' cannot be opened: %s." for a lock that failed with error.
    static dvx::String FailureText(const dvx::String& databasePath, int error);

private:
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool held_ = false;
    pid_t holder_ = 0;
    int error_ = 0;
};

}  // namespace DorvexMobile
