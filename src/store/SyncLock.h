#pragma once
#include <sys/types.h>

#include "core/String.h"

namespace DorvexMobile {

// One synchronisation at a time per database, across processes (the window, a cron job and a
// person at a terminal): an advisory lock on a file beside the database, held for the whole
// synchronisation. The kernel drops it with its holder, so a crashed process never blocks.
class SyncLock {
public:
    enum class Outcome {
        Acquired,  // this object holds the lock until Release or destruction
        Held,      // another synchronisation holds it; HolderPid names its process
        Failed,    // the lock file could not be opened (nothing can be said about other runs)
    };

    SyncLock() noexcept = default;
    ~SyncLock();
    SyncLock(const SyncLock&) = delete;
    SyncLock& operator=(const SyncLock&) = delete;
    SyncLock(SyncLock&& other) noexcept;
    SyncLock& operator=(SyncLock&& other) noexcept;

    // Tries once, without waiting, for the database at databasePath.
    Outcome TryAcquire(const dvx::String& databasePath);
    void Release() noexcept;
    bool IsHeld() const noexcept { return fd_ >= 0; }
    // After Held: the holder's process id, 0 when it could not be read.
    pid_t HolderPid() const noexcept { return holder_; }

    // The lock file of a database: its path followed by ".sync-lock".
    static dvx::String LockPath(const dvx::String& databasePath);

private:
    int fd_ = -1;
    pid_t holder_ = 0;
};

}  // namespace DorvexMobile
