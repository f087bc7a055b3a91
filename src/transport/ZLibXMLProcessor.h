#pragma once
#include <cstddef>
#include <cstdint>

#include "transport/ZLibInflate.h"

namespace DorvexMobile {

// Collects inflated UTF-8 text as UTF-16 into a caller-owned buffer of capacity characters.
// A character split between two chunks is decoded whole; malformed bytes become U+FFFD exactly
// as dvx::FromUtf8 replaces them. Fails rather than write past the buffer.
class ZLibXMLProcessor : public dvx::ZLibChunkProcessor {
public:
    ZLibXMLProcessor(char16_t* target, std::size_t capacity) noexcept : target_(target), capacity_(capacity) {}

    bool ProcessChunk(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t offset) override;
    // Ends the text: a character cut off by the end of the input becomes U+FFFD, and a zero
    // character is written behind the text when there is room.
    bool Finish();
    std::size_t Written() const noexcept { return written_; }

private:
    bool Decode(const std::uint8_t* bytes, std::size_t count, bool final);

    char16_t* target_;
    std::size_t capacity_;
    std::size_t written_ = 0;
    std::uint8_t tail_[4] = {};
    std::size_t tailLength_ = 0;
};

// Collects inflated bytes unchanged into a caller-owned buffer of capacity bytes.
class ZLibByteProcessor : public dvx::ZLibChunkProcessor {
public:
    ZLibByteProcessor(char* target, std::size_t capacity) noexcept : target_(target), capacity_(capacity) {}

    bool ProcessChunk(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t offset) override;
    std::size_t Written() const noexcept { return written_; }

private:
    char* target_;
    std::size_t capacity_;
    std::size_t written_ = 0;
};

}  // namespace DorvexMobile
