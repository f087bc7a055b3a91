#include "transport/AnswerSpool.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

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

int AnswerSpool::Create(const std::string& folder) {
    int fd = CreateIn(FolderOrTemporary(folder));
    // A folder that cannot take it (read-only, gone) leaves the temporary folder.
    if (fd < 0 && !folder.empty()) fd = CreateIn(FolderOrTemporary(std::string()));
    if (fd < 0) return errno;
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
    size_ = 0;
    return 0;
}

int AnswerSpool::Append(const void* bytes, std::size_t size) {
    if (fd_ < 0) return EBADF;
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
