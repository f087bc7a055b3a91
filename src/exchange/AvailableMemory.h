#pragma once
#include <cstdint>

namespace DorvexMobile {

// Memory the system can still give, from MemAvailable of /proc/meminfo; 0 when unknown.
std::uint64_t AvailableMemory() noexcept;

}  // namespace DorvexMobile
