/*
 * Scans /proc/meminfo line by line until a MemAvailable entry parses, and returns its kilobytes
 * times 1024, or 0 when the file or entry is missing.
 */
#include "exchange/AvailableMemory.h"

#include <cstdio>

namespace DorvexMobile {

std::uint64_t AvailableMemory() noexcept {
    std::FILE* file = std::fopen("/proc/meminfo", "r");
    if (!file) return 0;
    char line[256];
    unsigned long long kilobytes = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, file)) found = std::sscanf(line, "MemAvailable: %llu kB", &kilobytes) == 1;
    std::fclose(file);
    return found ? kilobytes * 1024 : 0;
}

}  // namespace DorvexMobile
