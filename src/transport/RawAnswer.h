#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace DorvexMobile {

// The bytes received for one request. The block always holds at least one zero byte behind
// the received bytes, so the answer can also be read as a zero-terminated text.
struct RawAnswer {
    std::vector<std::uint8_t> block;
    std::size_t size = 0;

    const std::uint8_t* Data() const noexcept { return block.data(); }
};

}  // namespace DorvexMobile
