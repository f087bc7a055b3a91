/*
 * Reads MemAvailable from a file in the /proc/meminfo layout, giving 0 when the file cannot be
 * opened or has no such line.
 */
#include "core/AvailableMemory.h"

#include <cstdio>

namespace dvx {

std::uint64_t AvailableMemoryIn(const std::string& meminfoPath) noexcept {
    std::FILE* file = std::fopen(meminfoPath.c_str(), "r");
    if (!file) return 0;
    char line[256];
    unsigned long long kilobytes = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, file)) found = std::sscanf(line, "MemAvailable: %llu kB", &kilobytes) == 1;
    std::fclose(file);
    // The file states kilobytes, so "MemAvailable: 2048 kB" returns 2097152 bytes.
    return found ? kilobytes * 1024 : 0;
}

std::uint64_t AvailableMemory() noexcept { return AvailableMemoryIn("/proc/meminfo"); }

}  // namespace dvx
