#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "transport/AnswerSpool.h"

namespace DorvexMobile {

// The bytes received for one request. The block always holds at least one zero byte behind
// the received bytes, so the answer can also be read as a zero-terminated text. A large ticket
// download may instead be in a spool file: then the block holds only the first bytes (the head,
// with the header) and its zero byte, and size counts the bytes in the file.
struct RawAnswer {
    std::vector<std::uint8_t> block;
    std::size_t size = 0;
    std::shared_ptr<AnswerSpool> spool;  // copies share the file, only read once received
    // The body went by unkept, digested as it came (RequestContext::bodyHeld): the block holds
    // only the header, size counts every byte received, and passedOverDigest is the body's digest
    // as taken here (empty when fewer bytes came than the header gives).
    bool passedOver = false;
    dvx::String passedOverDigest;

    // The bytes the block holds of the answer.
    std::size_t HeldSize() const noexcept { return spool || passedOver ? block.size() - 1 : size; }

    const std::uint8_t* Data() const noexcept { return block.data(); }
};

}  // namespace DorvexMobile
