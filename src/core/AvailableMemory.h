#pragma once
#include <cstdint>
#include <string>

namespace dvx {

// Memory the system can still give, from MemAvailable of /proc/meminfo; 0 when unknown.
std::uint64_t AvailableMemory() noexcept;
// The same read from a file in the layout of /proc/meminfo.
std::uint64_t AvailableMemoryIn(const std::string& meminfoPath) noexcept;

}  // namespace dvx
