#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "TempDir.h"
#include "store/SyncLock.h"

namespace DorvexMobile::test {
namespace {

// A child process that takes the lock, reports through a pipe that it has it, and waits to be
// killed, as a crashed synchronisation would leave it.
class LockHolder {
public:
    explicit LockHolder(const dvx::String& database) {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            SyncLock lock;
            const char outcome = lock.TryAcquire(database) == SyncLock::Outcome::Acquired ? 'A' : 'X';
            if (::write(ready[1], &outcome, 1) != 1) ::_exit(2);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char outcome = 0;
        EXPECT_EQ(::read(ready[0], &outcome, 1), 1);
        ::close(ready[0]);
        EXPECT_EQ(outcome, 'A');
    }
    ~LockHolder() { Kill(); }
    void Kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

class SyncLockTest : public ::testing::Test {
protected:
    dvx::test::TempDir dir;
    dvx::String database = dvx::String::FromUtf8((dir.Path() / "dm.db").string());
};

TEST_F(SyncLockTest, ASecondRunInThisProcessIsRefusedAndToldWhoHoldsIt) {
    SyncLock first, second;
    ASSERT_EQ(first.TryAcquire(database), SyncLock::Outcome::Acquired);
    EXPECT_EQ(second.TryAcquire(database), SyncLock::Outcome::Held);
    EXPECT_EQ(second.HolderPid(), ::getpid());
    EXPECT_FALSE(second.IsHeld());

    first.Release();
    EXPECT_EQ(second.TryAcquire(database), SyncLock::Outcome::Acquired);
    EXPECT_TRUE(std::filesystem::exists((dir.Path() / "dm.db.sync-lock")));
}

TEST_F(SyncLockTest, AnotherProcessHoldsItUntilItDies) {
    LockHolder holder(database);
    SyncLock lock;
    EXPECT_EQ(lock.TryAcquire(database), SyncLock::Outcome::Held);
    EXPECT_EQ(lock.HolderPid(), holder.Pid());

    holder.Kill();  // no clean-up runs: the kernel drops the lock with the process
    EXPECT_EQ(lock.TryAcquire(database), SyncLock::Outcome::Acquired);
}

TEST_F(SyncLockTest, EachDatabaseHasItsOwnLockAndAMissingFolderFails) {
    SyncLock first, other, nowhere;
    ASSERT_EQ(first.TryAcquire(database), SyncLock::Outcome::Acquired);
    EXPECT_EQ(other.TryAcquire(dvx::String::FromUtf8((dir.Path() / "other.db").string())),
              SyncLock::Outcome::Acquired);
    EXPECT_EQ(nowhere.TryAcquire(dvx::String::FromUtf8((dir.Path() / "missing" / "dm.db").string())),
              SyncLock::Outcome::Failed);
}

}  // namespace
}  // namespace DorvexMobile::test
