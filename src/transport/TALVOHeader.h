#pragma once
#include <cstddef>
#include <cstdint>

#include "core/String.h"

namespace DorvexMobile {

// The header in front of every server answer: five fields, each ended by a semicolon
// ("compressed" or "uncompressed"; digest of the body as sent; digest of the uncompressed body;
// length as sent; uncompressed length), then the body.
class TALVOHeader {
public:
    virtual ~TALVOHeader() = default;

    // Parses the first size bytes of a received answer. False when the header is unreadable,
    // including a body length (the one that will be read) beyond the bytes that arrived. An
    // empty digest or length field raises the string layer's conversion Exception.
    bool Parse(const std::uint8_t* raw, std::size_t size) { return Parse(raw, size, size); }
    // The same when only the first size of the answer's received bytes are at hand (a spooled
    // answer): the body pointer then reaches only those.
    bool Parse(const std::uint8_t* raw, std::size_t size, std::size_t received);

    bool compressed = false;
    dvx::String sentDigest;
    dvx::String uncompressedDigest;
    std::uint32_t sentLength = 0;
    std::uint32_t uncompressedLength = 0;
    // Into the raw answer, not owned; valid while the raw answer lives.
    const std::uint8_t* body = nullptr;
    // Offset of the body in the answer, and the bytes received after the header.
    std::size_t bodyOffset = 0;
    std::size_t bodyAvailable = 0;
};

}  // namespace DorvexMobile
