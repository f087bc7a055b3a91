#include "transport/RequestBody.h"

#include <algorithm>
#include <cstring>

namespace dvx {
namespace {

// Blocks start small, since most documents are, and double up to a size where the number of
// blocks stays small for the largest upload.
constexpr std::size_t kFirstBlock = 4096;
constexpr std::size_t kLargestBlock = 1 << 20;

}  // namespace

RequestBody::RequestBody(std::string text) {
    Append(text);
}

char* RequestBody::Reserve(std::size_t count) {
    if (blocks_.empty() || blocks_.back().capacity - blocks_.back().used < count) {
        const std::size_t grown = blocks_.empty() ? kFirstBlock : std::min(blocks_.back().capacity * 2, kLargestBlock);
        Block block;
        block.capacity = std::max(grown, count);
        // Not zeroed: bytes never written are never touched, so they cost no memory.
        block.bytes = std::make_unique_for_overwrite<char[]>(block.capacity);
        blocks_.push_back(std::move(block));
    }
    return blocks_.back().bytes.get() + blocks_.back().used;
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
        if (block.used != 0) pieces.emplace_back(block.bytes.get(), block.used);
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
