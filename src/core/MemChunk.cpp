#include "core/MemChunk.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace dvx {
namespace {
// No object may be larger than this; asking the allocator for more is refused here.
constexpr std::size_t kMaxSize = PTRDIFF_MAX;
}  // namespace

MemChunk::MemChunk(MemChunk&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MemChunk& MemChunk::operator=(MemChunk&& other) noexcept {
    if (this != &other) {
        Free();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

MemChunk::~MemChunk() { Free(); }

bool MemChunk::Allocate(std::size_t size) noexcept {
    Free();
    if (size > kMaxSize) return false;
    // At least one byte, so that a successful allocation always has a buffer.
    auto* fresh = static_cast<std::uint8_t*>(std::calloc(size ? size : 1, 1));
    if (!fresh) return false;
    data_ = fresh;
    size_ = size;
    return true;
}

bool MemChunk::Grow(std::size_t size) noexcept {
    if (!data_) return Allocate(size);
    if (size > kMaxSize) return false;
    auto* grown = static_cast<std::uint8_t*>(std::realloc(data_, size ? size : 1));
    if (!grown) return false;
    if (size > size_) std::memset(grown + size_, 0, size - size_);
    data_ = grown;
    size_ = size;
    return true;
}

void MemChunk::Free() noexcept {
    std::free(data_);
    data_ = nullptr;
    size_ = 0;
}

}  // namespace dvx
