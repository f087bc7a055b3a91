#include "store/SyncLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>

// An flock on the database file itself rather than a lock file: a lock file, even one named by
// the database's device and inode, can be removed while it is held (the next run then locks a new
// file) and needs a folder every path agrees on. The flock reaches the database's inode through
// every path, symbolic or hard link, and goes only with the data it guards; Linux keeps it apart
// from SQLite's fcntl locks. The hazard runs the other way: closing any descriptor of the file
// drops every fcntl lock this process's SQLite connections hold on it. So the descriptor that
// carries the flock stays open for the life of the process, one per database file, and releasing
// only unlocks it. The holder's process id comes from the kernel's list of locks.

namespace DorvexMobile {
namespace {

using FileKey = std::pair<dev_t, ino_t>;

struct LockDescriptor {
    int fd = -1;
    bool held = false;   // by a SyncLock of this process
    pid_t opener = 0;    // a child made by fork shares the parent's descriptors and must not use them
};

// Process-wide by design, as fcntl locks are: one descriptor per database file.
class LockDescriptors {
public:
    static LockDescriptors& Instance() {
        static LockDescriptors instance;
        return instance;
    }

    std::mutex mutex;
    std::map<FileKey, LockDescriptor> byFile;

    // Descriptors of files removed since (a database replaced by a new one) go, unless held; no
    // connection can reach such a file by its name any more.
    void ForgetRemovedFiles() {
        for (auto it = byFile.begin(); it != byFile.end();) {
            struct stat status {};
            const bool gone = ::fstat(it->second.fd, &status) == 0 && status.st_nlink == 0;
            if (gone && !it->second.held && it->second.opener == ::getpid()) {
                ::close(it->second.fd);
                it = byFile.erase(it);
            } else {
                ++it;
            }
        }
    }
};

// The process holding an flock on the file, from /proc/locks ("1: FLOCK  ADVISORY  WRITE 4711
// fe:00:1234 0 EOF"); 0 when none is listed. Some file systems show stat another device number
// than the lock list, so an inode listed once is taken on its number alone.
pid_t FindHolder(const FileKey& file) {
    std::ifstream locks("/proc/locks");
    const std::string inode = std::to_string(file.second);
    pid_t byInode = 0;
    int inodeMatches = 0;
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, where;
        long pid = 0;
        if (!(fields >> number >> kind) || kind != "FLOCK") continue;  // "->" marks a waiter
        if (!(fields >> mode >> access >> pid >> where) || pid <= 0) continue;
        const std::size_t colon = where.rfind(':');
        if (colon == std::string::npos || where.substr(colon + 1) != inode) continue;
        // The list writes the device as two hexadecimal numbers, at least two digits each.
        unsigned major = 0, minor = 0;
        char separator = 0;
        std::istringstream device(where.substr(0, colon));
        if (device >> std::hex >> major >> separator >> minor && separator == ':' && major == ::major(file.first) &&
            minor == ::minor(file.first)) {
            return static_cast<pid_t>(pid);
        }
        byInode = static_cast<pid_t>(pid);
        ++inodeMatches;
    }
    return inodeMatches == 1 ? byInode : 0;
}

}  // namespace

SyncLock::~SyncLock() { Release(); }

SyncLock::SyncLock(SyncLock&& other) noexcept
    : device_(other.device_),
      inode_(other.inode_),
      held_(std::exchange(other.held_, false)),
      holder_(std::exchange(other.holder_, 0)),
      error_(std::exchange(other.error_, 0)) {}

SyncLock& SyncLock::operator=(SyncLock&& other) noexcept {
    if (this != &other) {
        Release();
        device_ = other.device_;
        inode_ = other.inode_;
        held_ = std::exchange(other.held_, false);
        holder_ = std::exchange(other.holder_, 0);
        error_ = std::exchange(other.error_, 0);
    }
    return *this;
}

pid_t SyncLock::Holder(const dvx::String& databasePath) {
    struct stat status {};
    if (::stat(LockPath(databasePath).ToUtf8().c_str(), &status) != 0) return 0;
    return FindHolder(FileKey{status.st_dev, status.st_ino});
}

dvx::String SyncLock::LockPath(const dvx::String& databasePath) { return databasePath; }

dvx::String SyncLock::FailureText(const dvx::String& databasePath, int error) {
    dvx::String text;
    text.Format(u"The synchronisation lock '%s' cannot be opened: %s.", LockPath(databasePath),
                dvx::String::FromUtf8(std::generic_category().message(error)));
    return text;
}

SyncLock::Outcome SyncLock::TryAcquire(const dvx::String& databasePath) {
    Release();
    holder_ = 0;
    error_ = 0;
    const auto fail = [this](int error) {
        error_ = error;
        return Outcome::Failed;
    };
    // A path-only descriptor names the file, and closing it leaves fcntl locks alone.
    const int named = ::open(LockPath(databasePath).ToUtf8().c_str(), O_PATH | O_CLOEXEC);
    if (named < 0) return fail(errno);
    struct stat status {};
    if (::fstat(named, &status) != 0) {
        const int error = errno;
        ::close(named);
        return fail(error);
    }
    const FileKey file{status.st_dev, status.st_ino};

    LockDescriptors& descriptors = LockDescriptors::Instance();
    std::lock_guard guard(descriptors.mutex);
    descriptors.ForgetRemovedFiles();
    auto it = descriptors.byFile.find(file);
    if (it == descriptors.byFile.end() || it->second.opener != ::getpid()) {
        // Opened through the descriptor in hand: the very file that was looked at, even if the
        // path was replaced meanwhile. Writable, as the synchronisation writes the database.
        const std::string self = "/proc/self/fd/" + std::to_string(named);
        const int fd = ::open(self.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
        const int error = errno;
        ::close(named);
        if (fd < 0) return fail(error);
        // A descriptor inherited through fork belongs to the parent's open file, and with it
        // the parent's flock.
        if (it != descriptors.byFile.end()) ::close(it->second.fd);
        it = descriptors.byFile.insert_or_assign(file, LockDescriptor{fd, false, ::getpid()}).first;
    } else {
        ::close(named);
    }
    // flock belongs to the open file, which all of this process's SyncLocks share: a second
    // synchronisation in this process is refused here.
    if (it->second.held) {
        holder_ = ::getpid();
        return Outcome::Held;
    }
    if (::flock(it->second.fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error != EWOULDBLOCK) return fail(error);
        holder_ = FindHolder(file);
        return Outcome::Held;
    }
    it->second.held = true;
    device_ = file.first;
    inode_ = file.second;
    held_ = true;
    return Outcome::Acquired;
}

void SyncLock::Release() noexcept {
    if (!held_) return;
    held_ = false;
    LockDescriptors& descriptors = LockDescriptors::Instance();
    std::lock_guard guard(descriptors.mutex);
    const auto it = descriptors.byFile.find(FileKey{device_, inode_});
    if (it == descriptors.byFile.end() || !it->second.held) return;
    ::flock(it->second.fd, LOCK_UN);  // the descriptor stays open: see above
    it->second.held = false;
}

}  // namespace DorvexMobile
