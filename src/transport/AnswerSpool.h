#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace DorvexMobile {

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
    // cannot take it; 0 on success, the system's error code otherwise.
    int Create(const std::string& folder);
    // 0 when all bytes were written behind the others, the system's error code otherwise.
    int Append(const void* bytes, std::size_t size);
    // Up to size bytes from offset; fewer only at the end of the file, -1 on failure.
    std::ptrdiff_t ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const;
    std::uint64_t Size() const noexcept { return size_; }

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

}  // namespace DorvexMobile
