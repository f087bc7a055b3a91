#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/File.h"
#include "core/String.h"

namespace dvx {

// A file written under a temporary name beside its final path and moved there only when whole:
// a full disk, an I/O error, a cancel or a crash never leaves part of it under the final name,
// and the file that was there before stays as it was. Without Commit, the temporary file is
// removed with the object. Two writers of the same path each get their own temporary file; the
// last one to commit wins.
class ReplacementFile {
public:
    ReplacementFile() = default;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile() { Discard(); }

    // Creates the temporary file in the final path's folder; false when it cannot.
    bool Open(const String& path, mode_t mode = 0644);
    // Appends all count bytes; false when the system refuses before the end.
    bool Write(const std::uint8_t* data, std::size_t count);
    // Puts the data on the disk, then moves the file to its final path. False when a step
    // fails; the temporary file is then gone and the final path untouched.
    bool Commit();
    // Removes the temporary file, if one is open.
    void Discard() noexcept;

    bool IsOpen() const noexcept { return file_.IsOpen(); }
    // The system's error number of the last failure; 0 when nothing failed.
    int LastError() const noexcept { return error_; }

private:
    bool Fail() noexcept;

    File<std::uint8_t> file_;
    std::string temporary_;
    std::string final_;
    int error_ = 0;
};

}  // namespace dvx
