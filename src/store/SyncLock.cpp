#include "store/SyncLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <utility>

namespace DorvexMobile {
namespace {

pid_t ReadPid(int fd) {
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) return 0;
    pid_t pid = 0;
    for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i) pid = pid * 10 + (text[i] - '0');
    return pid;
}

}  // namespace

SyncLock::~SyncLock() { Release(); }

SyncLock::SyncLock(SyncLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), holder_(std::exchange(other.holder_, 0)) {}

SyncLock& SyncLock::operator=(SyncLock&& other) noexcept {
    if (this != &other) {
        Release();
        fd_ = std::exchange(other.fd_, -1);
        holder_ = std::exchange(other.holder_, 0);
    }
    return *this;
}

dvx::String SyncLock::LockPath(const dvx::String& databasePath) {
    dvx::String path = databasePath;
    path.Append(u".sync-lock");
    return path;
}

SyncLock::Outcome SyncLock::TryAcquire(const dvx::String& databasePath) {
    Release();
    holder_ = 0;
    const std::string path = LockPath(databasePath).ToUtf8();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return Outcome::Failed;
    // flock belongs to the open file, so a second synchronisation in this same process is refused
    // as well.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // The id only names the holder to a refused run; the lock holds without it.
        const std::string pid = std::to_string(::getpid()) + "\n";
        [[maybe_unused]] const bool named =
            ::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid.data(), pid.size(), 0) == static_cast<ssize_t>(pid.size());
        fd_ = fd;
        return Outcome::Acquired;
    }
    const int error = errno;
    if (error != EWOULDBLOCK) {
        ::close(fd);
        return Outcome::Failed;
    }
    // The holder writes its id just after it takes the lock; give it that moment.
    for (int attempt = 0; attempt < 20 && holder_ == 0; ++attempt) {
        holder_ = ReadPid(fd);
        if (holder_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::close(fd);
    return Outcome::Held;
}

void SyncLock::Release() noexcept {
    if (fd_ < 0) return;
    ::close(fd_);  // drops the lock; the file stays, so a waiting opener never races a removal
    fd_ = -1;
}

}  // namespace DorvexMobile
