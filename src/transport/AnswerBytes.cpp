/*
 * Holds an answer's bytes either in an owned buffer or in an adopted vector, always with one byte
 * past the size set to '\0' so the data reads as text.
 */
#include "transport/AnswerBytes.h"

#include <cstring>

#include "transport/LargeBuffer.h"

namespace DorvexMobile {

void AnswerBytes::Clear() noexcept {
    owned_.reset();
    adopted_ = {};
    data_ = nullptr;
    size_ = capacity_ = 0;
}

char* AnswerBytes::Allocate(std::size_t bytes) {
    Clear();
    // Not zero-filled: the inflate writes every byte that is shown.
    owned_ = std::make_unique_for_overwrite<char[]>(bytes + 1);
    data_ = owned_.get();
    AdviseLargeBuffer(data_, bytes + 1);
    data_[0] = '\0';
    capacity_ = bytes;
    return data_;
}

// Copies keep bytes into the new buffer before Clear frees the old one, so keep must not exceed
// bytes.
char* AnswerBytes::Grow(std::size_t bytes, std::size_t keep) {
    auto larger = std::make_unique_for_overwrite<char[]>(bytes + 1);
    AdviseLargeBuffer(larger.get(), bytes + 1);
    if (keep > 0) std::memcpy(larger.get(), Data(), keep);
    larger[keep] = '\0';
    Clear();
    owned_ = std::move(larger);
    data_ = owned_.get();
    capacity_ = bytes;
    return data_;
}

void AnswerBytes::SetSize(std::size_t bytes) noexcept {
    size_ = data_ ? bytes : 0;
    if (data_) data_[size_] = '\0';
}

void AnswerBytes::Adopt(std::vector<std::uint8_t>&& block, std::size_t offset, std::size_t size) {
    Clear();
    adopted_ = std::move(block);
    // Grows the vector so that the terminator at offset + size fits: offset 4 and size 10 need 15
    // bytes.
    if (adopted_.size() < offset + size + 1) adopted_.resize(offset + size + 1);
    data_ = reinterpret_cast<char*>(adopted_.data()) + offset;
    size_ = capacity_ = size;
    data_[size_] = '\0';
}

}  // namespace DorvexMobile
