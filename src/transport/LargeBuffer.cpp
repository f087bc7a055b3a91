/*
 * Advises the kernel to use huge pages for a buffer of at least 4 MB, over only the 2 MB-aligned
 * span that lies inside it.
 */
#include "transport/LargeBuffer.h"

#include <sys/mman.h>

#include <cstdint>

namespace DorvexMobile {
namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
constexpr std::size_t kWorthIt = std::size_t{4} << 20;

}  // namespace

void AdviseLargeBuffer(void* buffer, std::size_t bytes) noexcept {
#ifdef MADV_HUGEPAGE
    if (!buffer || bytes < kWorthIt) return;
    const auto begin = reinterpret_cast<std::uintptr_t>(buffer);
    // Rounds the start up and the end down to 2 MB. For example, begin 0x100000 with 5 MB gives
    // first 0x200000 and last 0x600000, so 4 MB are advised.
    const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)buffer;
    (void)bytes;
#endif
}

}  // namespace DorvexMobile
