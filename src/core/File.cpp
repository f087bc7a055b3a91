/*
 * Wraps a POSIX descriptor. Open maps the access and disposition to open flags, rejects
 * directories and hands the descriptor to Attach, which closes any earlier one. Write and Read
 * move bytes in a loop, retrying interrupted calls and polling descriptors that would block. Both
 * report their counts in whole elements of T. The member definitions live here, so the class is
 * instantiated explicitly for its two element types.
 */
#include "core/File.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace dvx {
namespace {

int OpenFlags(FileAccess access, FileDisposition disposition) {
    // O_CLOEXEC keeps the descriptor from passing to programs this process executes.
    int flags = O_CLOEXEC;
    switch (access) {
        case FileAccess::Read: flags |= O_RDONLY; break;
        case FileAccess::Write: flags |= O_WRONLY; break;
        case FileAccess::ReadWrite: flags |= O_RDWR; break;
    }
    switch (disposition) {
        case FileDisposition::CreateNew: flags |= O_CREAT | O_EXCL; break;
        case FileDisposition::CreateAlways: flags |= O_CREAT | O_TRUNC; break;
        case FileDisposition::OpenExisting: break;
        case FileDisposition::OpenAlways: flags |= O_CREAT; break;
        case FileDisposition::TruncateExisting: flags |= O_TRUNC; break;
    }
    return flags;
}

// A descriptor that says "try again" (a non-blocking pipe or socket) is waited on rather than
// taken as a refusal.
bool WaitUntilReady(int fd, short events) {
    pollfd p{fd, events, 0};
    int r;
    do {
        // A timeout of -1 waits without limit; POLLHUP still counts as ready, which leaves the
        // next read or write to report the end.
        r = poll(&p, 1, -1);
    } while (r < 0 && errno == EINTR);
    return r > 0 && !(p.revents & (POLLERR | POLLNVAL));
}

}  // namespace

template <typename T>
File<T>::~File() {
    Close();
}

template <typename T>
bool File<T>::Open(const String& path, FileAccess access, FileDisposition disposition, mode_t mode) {
    return Open(path.ToUtf8(), access, disposition, mode);
}

template <typename T>
bool File<T>::Open(const std::string& utf8Path, FileAccess access, FileDisposition disposition, mode_t mode) {
    if (utf8Path.empty()) return false;
    int fd;
    do {
        fd = ::open(utf8Path.c_str(), OpenFlags(access, disposition), mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    struct stat st{};
    // open succeeds on a directory opened for reading, so directories are refused here instead of
    // failing on the first read.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    Attach(fd);
    return true;
}

template <typename T>
bool File<T>::Write(const T* data, std::size_t count, std::size_t* written) {
    if (written) *written = 0;
    if (fd_ < 0 || !data || count == 0) return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    const std::size_t total = count * sizeof(T);
    std::size_t done = 0;
    while (done < total) {
        const ssize_t n = ::write(fd_, bytes + done, total - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitUntilReady(fd_, POLLOUT)) {
            continue;
        } else {
            break;
        }
    }
    // Counts are whole elements: a char16_t file that took 5 bytes before a refusal reports 2 and
    // returns false.
    if (written) *written = done / sizeof(T);
    return done == total;
}

template <typename T>
bool File<T>::Read(T* buffer, std::size_t count, std::size_t* read) {
    if (read) *read = 0;
    if (fd_ < 0 || !buffer || count == 0) return false;
    auto* bytes = reinterpret_cast<unsigned char*>(buffer);
    const std::size_t total = count * sizeof(T);
    std::size_t done = 0;
    bool failed = false;
    while (done < total) {
        const ssize_t n = ::read(fd_, bytes + done, total - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitUntilReady(fd_, POLLIN)) {
            continue;
        } else {
            // A return of 0 is the end of the file and still succeeds with a short count. Only a
            // negative return, including one whose poll wait failed, makes the result false.
            failed = n < 0;
            break;  // the end of the file, or an error
        }
    }
    if (read) *read = done / sizeof(T);
    return !failed;
}

template <typename T>
void File<T>::Close() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

template <typename T>
void File<T>::Attach(int fd) noexcept {
    Close();
    fd_ = fd;
}

template <typename T>
long long File<T>::SizeInBytes() const noexcept {
    struct stat st{};
    if (fd_ < 0 || fstat(fd_, &st) != 0) return -1;
    return static_cast<long long>(st.st_size);
}

template <typename T>
bool File<T>::SeekToByte(long long offset) noexcept {
    return fd_ >= 0 && lseek(fd_, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

// The definitions are in this file, so only these two element types, matching the header's extern
// declarations, can be used.
template class File<std::uint8_t>;
template class File<char16_t>;

}  // namespace dvx
