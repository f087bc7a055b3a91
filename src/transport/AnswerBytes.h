#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace DorvexMobile {

// A decoded answer kept as the server's UTF-8 bytes, for answers too large to convert to UTF-16
// (the ticket download). Held once: a plain answer stays in the receive buffer, a compressed one
// is inflated straight into its own block. The bytes are always followed by a zero byte, and
// Data() is writable so that a parser may work in place.
class AnswerBytes {
public:
    AnswerBytes() = default;
    AnswerBytes(AnswerBytes&&) noexcept = default;
    AnswerBytes& operator=(AnswerBytes&&) noexcept = default;
    AnswerBytes(const AnswerBytes&) = delete;
    AnswerBytes& operator=(const AnswerBytes&) = delete;

    char* Data() noexcept { return data_ ? data_ : empty_; }
    const char* Data() const noexcept { return data_ ? data_ : empty_; }
    std::size_t Size() const noexcept { return size_; }
    bool IsEmpty() const noexcept { return size_ == 0; }
    std::string_view View() const noexcept { return {Data(), size_}; }
    void Clear() noexcept;

    // For the decoder: room for bytes plus the zero byte; raises std::bad_alloc when short.
    char* Allocate(std::size_t bytes);
    // The same keeping the first keep bytes held (a text longer than its header said).
    char* Grow(std::size_t bytes, std::size_t keep);
    // The bytes there is room for (the zero byte aside).
    std::size_t Capacity() const noexcept { return capacity_; }
    void SetSize(std::size_t bytes) noexcept;
    // For the decoder: keeps a received block and shows size bytes of it from offset.
    void Adopt(std::vector<std::uint8_t>&& block, std::size_t offset, std::size_t size);

private:
    std::unique_ptr<char[]> owned_;
    std::vector<std::uint8_t> adopted_;
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    char empty_[1] = {'\0'};
};

}  // namespace DorvexMobile
