#pragma once
#include <cstddef>
#include <cstdint>

namespace dvx {

// A growable byte buffer whose bytes start zeroed, for data of unknown length such as an HTTP
// answer: allocate a first block, grow it as data arrives.
class MemChunk {
public:
    MemChunk() = default;
    MemChunk(const MemChunk&) = delete;
    MemChunk& operator=(const MemChunk&) = delete;
    MemChunk(MemChunk&& other) noexcept;
    MemChunk& operator=(MemChunk&& other) noexcept;
    virtual ~MemChunk();

    // Frees any buffer and allocates size zeroed bytes; false when memory is short.
    bool Allocate(std::size_t size) noexcept;
    // Resizes to size bytes keeping the contents; new bytes are zero. On failure the old
    // buffer is kept unchanged.
    bool Grow(std::size_t size) noexcept;
    void Free() noexcept;

    std::uint8_t* Data() noexcept { return data_; }
    const std::uint8_t* Data() const noexcept { return data_; }
    std::size_t Size() const noexcept { return size_; }

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace dvx
