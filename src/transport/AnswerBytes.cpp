#include "transport/AnswerBytes.h"

#include "transport/LargeBuffer.h"

namespace DorvexMobile {

void AnswerBytes::Clear() noexcept {
    owned_.reset();
    adopted_ = {};
    data_ = nullptr;
    size_ = 0;
}

char* AnswerBytes::Allocate(std::size_t bytes) {
    Clear();
    // Not zero-filled: the inflate writes every byte that is shown.
    owned_ = std::make_unique_for_overwrite<char[]>(bytes + 1);
    data_ = owned_.get();
    AdviseLargeBuffer(data_, bytes + 1);
    data_[0] = '\0';
    return data_;
}

void AnswerBytes::SetSize(std::size_t bytes) noexcept {
    size_ = data_ ? bytes : 0;
    if (data_) data_[size_] = '\0';
}

void AnswerBytes::Adopt(std::vector<std::uint8_t>&& block, std::size_t offset, std::size_t size) {
    Clear();
    adopted_ = std::move(block);
    if (adopted_.size() < offset + size + 1) adopted_.resize(offset + size + 1);
    data_ = reinterpret_cast<char*>(adopted_.data()) + offset;
    size_ = size;
    data_[size_] = '\0';
}

}  // namespace DorvexMobile
