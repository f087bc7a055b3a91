#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/String.h"

namespace DorvexMobile {

// What a spool file leaves free on its file system: an answer that never ends must not fill the
// disk that holds the database, which the import that follows still writes.
inline constexpr std::uint64_t kSpoolReserve = std::uint64_t{64} << 20;

// A file without a name that holds a large answer as it arrives, so that the ticket download's
// memory does not grow with the desk. It is never visible in the folder and goes with the
// object, or with the process if that dies first. An object belongs to one thread.
class AnswerSpool {
public:
    AnswerSpool() = default;
    ~AnswerSpool();
    AnswerSpool(const AnswerSpool&) = delete;
    AnswerSpool& operator=(const AnswerSpool&) = delete;

    // Makes the file in folder, or in the system's temporary folder when folder is empty or
    // cannot take it; 0 on success, the system's error code otherwise. reserve: what Append
    // leaves free on the file system.
    int Create(const std::string& folder, std::uint64_t reserve = kSpoolReserve);
    // 0 when all bytes were written behind the others, the system's error code otherwise;
    // ENOSPC, without writing, when they would leave less than the reserve free.
    int Append(const void* bytes, std::size_t size);
    // What went wrong, for a code Append or Create returned.
    dvx::String FailureText(int error) const;
    // Up to size bytes from offset; fewer only at the end of the file, -1 on failure.
    std::ptrdiff_t ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const;
    std::uint64_t Size() const noexcept { return size_; }

private:
    std::uint64_t MissingReserve(std::size_t size) const;

    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::uint64_t reserve_ = kSpoolReserve;
    std::string where_;
    std::uint64_t reserveReached_ = 0;  // the reserve that stopped the last Append
};

}  // namespace DorvexMobile
