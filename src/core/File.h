#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/String.h"

namespace dvx {

enum class FileAccess { Read, Write, ReadWrite };

// The platform's creation dispositions.
enum class FileDisposition {
    CreateNew,         // fails when the file exists
    CreateAlways,      // creates or truncates
    OpenExisting,      // fails when the file is missing
    OpenAlways,        // opens or creates
    TruncateExisting,  // fails when missing, else truncates
};

// A file over POSIX descriptors, read and written in elements of T (bytes or UTF-16 units).
// Reads and writes loop until the whole request is transferred, because the system may move
// less than asked. Nothing raises; failures are false.
template <typename T>
class File {
    static_assert(sizeof(T) == 1 || sizeof(T) == 2);

public:
    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    virtual ~File();

    // On failure returns false and keeps whatever file was open before.
    virtual bool Open(const String& path, FileAccess access, FileDisposition disposition, mode_t mode = 0644);
    virtual bool Open(const std::string& utf8Path, FileAccess access, FileDisposition disposition,
                      mode_t mode = 0644);
    // Writes all count elements; false when the system refuses before the end. written (when
    // given) receives the elements written.
    virtual bool Write(const T* data, std::size_t count, std::size_t* written = nullptr);
    // Reads until count elements arrived or the end of the file; true in both cases.
    virtual bool Read(T* buffer, std::size_t count, std::size_t* read = nullptr);
    void Close() noexcept;

    // Takes ownership of an open descriptor (pipes, sockets), closing any file held.
    void Attach(int fd) noexcept;
    bool IsOpen() const noexcept { return fd_ >= 0; }
    // Size in bytes, or -1.
    long long SizeInBytes() const noexcept;
    bool SeekToByte(long long offset) noexcept;
    int Descriptor() const noexcept { return fd_; }

protected:
    int fd_ = -1;
};

extern template class File<std::uint8_t>;
extern template class File<char16_t>;

}  // namespace dvx
