#include "transport/RequestBody.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace dvx {
namespace {

// Blocks start small, since most documents are, and double up to a size where the number of
// blocks stays small for the largest upload.
constexpr std::size_t kFirstBlock = 4096;
constexpr std::size_t kLargestBlock = 1 << 20;

}  // namespace

RequestBody::Block::Block(std::size_t wanted) {
    static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t size = (wanted + page - 1) / page * page;
    // Pages never written are never touched, so they cost no memory. A block of the largest size
    // is filled, so its pages are made at once rather than one fault at a time.
    const int populate = size >= kLargestBlock ? MAP_POPULATE : 0;
    void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | populate, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    bytes = static_cast<char*>(mapped);
    capacity = size;
}

RequestBody::Block::Block(Block&& other) noexcept
    : bytes(std::exchange(other.bytes, nullptr)), used(other.used), capacity(std::exchange(other.capacity, 0)) {}

RequestBody::Block& RequestBody::Block::operator=(Block&& other) noexcept {
    if (this != &other) {
        if (bytes) munmap(bytes, capacity);
        bytes = std::exchange(other.bytes, nullptr);
        used = other.used;
        capacity = std::exchange(other.capacity, 0);
    }
    return *this;
}

RequestBody::Block::~Block() {
    if (bytes) munmap(bytes, capacity);
}

RequestBody::RequestBody(std::string text) {
    Append(text);
}

char* RequestBody::Reserve(std::size_t count) {
    if (blocks_.empty() || blocks_.back().capacity - blocks_.back().used < count) {
        const std::size_t grown = blocks_.empty() ? kFirstBlock : std::min(blocks_.back().capacity * 2, kLargestBlock);
        blocks_.emplace_back(std::max(grown, count));
    }
    return blocks_.back().bytes + blocks_.back().used;
}

void RequestBody::Commit(std::size_t used) noexcept {
    blocks_.back().used += used;
    size_ += used;
}

void RequestBody::Append(std::string_view text) {
    if (text.empty()) return;
    std::memcpy(Reserve(text.size()), text.data(), text.size());
    Commit(text.size());
}

std::vector<std::string_view> RequestBody::Pieces() const {
    std::vector<std::string_view> pieces;
    pieces.reserve(blocks_.size() + 1);
    if (!head_.empty()) pieces.emplace_back(head_);
    for (const Block& block : blocks_) {
        if (block.used != 0) pieces.emplace_back(block.bytes, block.used);
    }
    return pieces;
}

std::string RequestBody::ToString() const {
    std::string text;
    text.reserve(Size());
    for (const std::string_view piece : Pieces()) text.append(piece);
    return text;
}

void RequestBody::Clear() noexcept {
    head_ = std::string();
    blocks_ = std::vector<Block>();
    size_ = 0;
}

}  // namespace dvx
