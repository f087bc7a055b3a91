#pragma once
#include <cstddef>
#include <cstdint>

#include "transport/AnswerBytes.h"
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
    // Goes on in a larger buffer that holds the characters written so far.
    void Retarget(char16_t* target, std::size_t capacity) noexcept {
        target_ = target;
        capacity_ = capacity;
    }

private:
    bool Decode(const std::uint8_t* bytes, std::size_t count, bool final);

    char16_t* target_;
    std::size_t capacity_;
    std::size_t written_ = 0;
    std::uint8_t tail_[4] = {};
    std::size_t tailLength_ = 0;
};

// Collects inflated bytes unchanged into an answer's bytes, which have room for the length the
// header gave; a longer text makes more room, up to ceiling bytes, and fails past it.
class ZLibByteProcessor : public dvx::ZLibChunkProcessor {
public:
    ZLibByteProcessor(AnswerBytes& target, std::uint64_t ceiling) noexcept : target_(target), ceiling_(ceiling) {}

    bool ProcessChunk(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t offset) override;
    std::size_t Written() const noexcept { return written_; }
    bool PassedCeiling() const noexcept { return passedCeiling_; }

private:
    AnswerBytes& target_;
    std::uint64_t ceiling_;
    std::size_t written_ = 0;
    bool passedCeiling_ = false;
};

}  // namespace DorvexMobile
