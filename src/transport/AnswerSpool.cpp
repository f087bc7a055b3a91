#include "transport/AnswerSpool.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "transport/NetworkException.h"

namespace DorvexMobile {
namespace {

std::string FolderOrTemporary(const std::string& folder) {
    if (!folder.empty()) return folder;
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    return error ? std::string("/tmp") : temporary.string();
}

// A file descriptor of a new nameless file in where, or -1 with errno set.
int CreateIn(const std::string& where) {
    // Nameless from the start where the file system allows it; otherwise named for the moment
    // between creating and unlinking it, readable by the user alone.
    int fd = open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    std::string name = where + "/.dorvex-answer-XXXXXX";
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) unlink(name.c_str());
    return fd;
}

}  // namespace

AnswerSpool::~AnswerSpool() {
    if (fd_ >= 0) close(fd_);
}

int AnswerSpool::Create(const std::string& folder, std::uint64_t reserve) {
    std::string where = FolderOrTemporary(folder);
    int fd = CreateIn(where);
    // A folder that cannot take it (read-only, gone) leaves the temporary folder.
    if (fd < 0 && !folder.empty()) fd = CreateIn(where = FolderOrTemporary(std::string()));
    if (fd < 0) return errno;
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
    size_ = 0;
    reserve_ = reserve;
    where_ = std::move(where);
    reserveReached_ = 0;
    return 0;
}

// The reserve in force when size bytes more would leave less than it free; 0 when they fit.
std::uint64_t AnswerSpool::MissingReserve(std::size_t size) const {
    struct statvfs disk {};
    if (fstatvfs(fd_, &disk) != 0) return 0;  // unknown: the write itself says when the disk is full
    const std::uint64_t unit = disk.f_frsize ? disk.f_frsize : disk.f_bsize;
    const std::uint64_t free = static_cast<std::uint64_t>(disk.f_bavail) * unit;
    return free >= size && free - size >= reserve_ ? 0 : std::max<std::uint64_t>(reserve_, 1);
}

dvx::String AnswerSpool::FailureText(int error) const {
    if (error != ENOSPC || reserveReached_ == 0) return dvx::SystemErrorText(static_cast<std::uint32_t>(error), false);
    dvx::String text;
    text.Format(u"The download was stopped to keep %I64u bytes free in '%s'.",
                reserveReached_, dvx::String::FromUtf8(where_));
    return text;
}

int AnswerSpool::Append(const void* bytes, std::size_t size) {
    if (fd_ < 0) return EBADF;
    if ((reserveReached_ = MissingReserve(size)) != 0) return ENOSPC;
    const char* next = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t written = write(fd_, next, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        next += written;
        size -= static_cast<std::size_t>(written);
        size_ += static_cast<std::uint64_t>(written);
    }
    return 0;
}

std::ptrdiff_t AnswerSpool::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const {
    if (fd_ < 0) return -1;
    char* into = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = pread(fd_, into + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::ptrdiff_t>(done);
}

}  // namespace DorvexMobile
