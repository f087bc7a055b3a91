#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>

#include "TempDir.h"
#include "store/SQLite.h"
#include "store/SyncLock.h"

namespace DorvexMobile::test {
namespace {

dvx::String PathText(const std::filesystem::path& path) { return dvx::String::FromUtf8(path.string()); }

// A child process that runs act and reports its one-letter outcome through a pipe, then waits to
// be killed, as a crashed synchronisation would leave it.
class Child {
public:
    explicit Child(const std::function<char()>& act) {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            const char outcome = act();
            if (::write(ready[1], &outcome, 1) != 1) ::_exit(2);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        EXPECT_EQ(::read(ready[0], &outcome_, 1), 1);
        ::close(ready[0]);
    }
    ~Child() { Kill(); }
    void Kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    pid_t Pid() const { return pid_; }
    char Outcome() const { return outcome_; }

private:
    pid_t pid_ = -1;
    char outcome_ = 0;
};

// A child that takes the lock through path and keeps it.
std::unique_ptr<Child> HoldIn(const dvx::String& path) {
    auto child = std::make_unique<Child>([path] {
        static SyncLock lock;  // held until the process is killed
        return lock.TryAcquire(path) == SyncLock::Outcome::Acquired ? 'A' : 'X';
    });
    EXPECT_EQ(child->Outcome(), 'A');
    return child;
}

class SyncLockTest : public ::testing::Test {
protected:
    void SetUp() override { std::ofstream(dir / "dm.db") << ""; }

    dvx::test::TempDir dir;
    dvx::String database = PathText(dir / "dm.db");
};

TEST_F(SyncLockTest, ASecondRunInThisProcessIsRefusedAndToldWhoHoldsIt) {
    SyncLock first, second;
    ASSERT_EQ(first.TryAcquire(database), SyncLock::Outcome::Acquired);
    EXPECT_TRUE(first.IsHeld());
    EXPECT_EQ(second.TryAcquire(database), SyncLock::Outcome::Held);
    EXPECT_EQ(second.HolderPid(), ::getpid());
    EXPECT_FALSE(second.IsHeld());

    first.Release();
    EXPECT_EQ(second.TryAcquire(database), SyncLock::Outcome::Acquired);
    // Nothing beside the database carries the lock, so nothing there can be removed to bypass it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST_F(SyncLockTest, AnotherProcessHoldsItUntilItDies) {
    auto holder = HoldIn(database);
    SyncLock lock;
    EXPECT_EQ(lock.TryAcquire(database), SyncLock::Outcome::Held);
    EXPECT_EQ(lock.HolderPid(), holder->Pid());

    holder->Kill();  // no clean-up runs: the kernel drops the lock with the process
    EXPECT_EQ(lock.TryAcquire(database), SyncLock::Outcome::Acquired);
}

// A second configuration may reach the same file by another name.
TEST_F(SyncLockTest, EveryPathToTheFileMeetsTheSameLock) {
    std::filesystem::create_directory(dir / "elsewhere");
    std::filesystem::create_symlink(dir / "dm.db", dir / "elsewhere" / "symbolic.db");
    std::filesystem::create_hard_link(dir / "dm.db", dir / "elsewhere" / "hard.db");
    for (const char* name : {"symbolic.db", "hard.db"}) {
        SCOPED_TRACE(name);
        const dvx::String link = PathText(dir / "elsewhere" / name);
        {
            auto holder = HoldIn(database);
            SyncLock lock;
            EXPECT_EQ(lock.TryAcquire(link), SyncLock::Outcome::Held);
            EXPECT_EQ(lock.HolderPid(), holder->Pid());
        }
        auto holder = HoldIn(link);
        SyncLock lock;
        EXPECT_EQ(lock.TryAcquire(database), SyncLock::Outcome::Held);
        EXPECT_EQ(lock.HolderPid(), holder->Pid());
    }
    SyncLock own, other;
    ASSERT_EQ(own.TryAcquire(database), SyncLock::Outcome::Acquired);
    std::ofstream(dir / "other.db") << "";
    EXPECT_EQ(other.TryAcquire(PathText(dir / "other.db")), SyncLock::Outcome::Acquired) << "another file, another lock";
}

TEST_F(SyncLockTest, ALockThatCannotBeHadSaysWhy) {
    std::filesystem::create_directory(dir / "folder.db");
    const struct {
        const char* name;
        int error;
        const char* reason;
    } cases[] = {
        {"missing.db", ENOENT, "No such file or directory"},
        {"missing/dm.db", ENOENT, "No such file or directory"},
        {"folder.db", EISDIR, "Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const dvx::String path = PathText(dir / c.name);
        SyncLock lock;
        EXPECT_EQ(lock.TryAcquire(path), SyncLock::Outcome::Failed);
        EXPECT_FALSE(lock.IsHeld());
        EXPECT_EQ(lock.Error(), c.error);
        EXPECT_EQ(SyncLock::FailureText(path, lock.Error()).ToUtf8(),
                  "The synchronisation lock '" + (dir / c.name).string() + "' cannot be opened: " + c.reason + ".");
    }
    if (::geteuid() == 0) return;  // a read-only file stops no administrator
    std::filesystem::permissions(dir / "dm.db", std::filesystem::perms::owner_read);
    SyncLock lock;
    EXPECT_EQ(lock.TryAcquire(database), SyncLock::Outcome::Failed);
    EXPECT_EQ(lock.Error(), EACCES);
}

// Closing a descriptor of the database drops every fcntl lock this process's SQLite connections
// hold on it: releasing the synchronisation lock must not, or another process could write under
// a reader of this one.
TEST_F(SyncLockTest, ReleasingLeavesTheConnectionsLocksAlone) {
    dvx::SQLite reader;
    ASSERT_TRUE(reader.Open(database));
    ASSERT_TRUE(reader.Exec(u"CREATE TABLE t(x); INSERT INTO t VALUES (1)"));
    ASSERT_EQ(sqlite3_exec(reader.Handle(), "BEGIN; SELECT * FROM t", nullptr, nullptr, nullptr), SQLITE_OK);
    for (int round = 0; round < 2; ++round) {
        SyncLock lock;
        ASSERT_EQ(lock.TryAcquire(database), SyncLock::Outcome::Acquired);
    }
    // Asked of the kernel rather than through SQLite, whose bookkeeping a forked child shares.
    const std::string file = (dir / "dm.db").string();
    Child writer([file] {
        const int fd = ::open(file.c_str(), O_RDWR);
        struct flock wanted {};
        wanted.l_type = F_WRLCK;
        wanted.l_whence = SEEK_SET;
        wanted.l_start = 0x40000002;  // SQLite's shared-lock bytes
        wanted.l_len = 510;
        if (fd < 0 || ::fcntl(fd, F_GETLK, &wanted) != 0) return 'X';
        return wanted.l_type == F_UNLCK ? 'W' : 'B';
    });
    EXPECT_EQ(writer.Outcome(), 'B') << "the reader's shared lock was lost";
    sqlite3_exec(reader.Handle(), "COMMIT", nullptr, nullptr, nullptr);
}

}  // namespace
}  // namespace DorvexMobile::test
