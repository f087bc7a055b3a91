#pragma once
#include <cstdint>

namespace dvx {

// Result codes carried by Exception, with the values the help desk's platform gave them.
inline constexpr std::uint32_t E_FAIL = 0x80004005u;
inline constexpr std::uint32_t E_OUTOFMEMORY = 0x8007000Eu;
inline constexpr std::uint32_t E_INVALIDARG = 0x80070057u;

}  // namespace dvx
