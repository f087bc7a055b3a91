/*
 * Works out the ceiling for the ticket download from the memory the system still has, and words
 * the failure for an answer past any ceiling. The header gives the rules the clamp keeps.
 */
#include "transport/AnswerCeiling.h"

#include <algorithm>
#include <limits>

#include "core/AvailableMemory.h"

namespace DorvexMobile {
namespace {

constexpr std::uint64_t kUnknownMemoryCeiling = std::uint64_t{256} << 20;
constexpr std::uint64_t kMemoryShare = 4;
// Below the 32-bit maximum, which the header reader gives for any larger number it meets.
constexpr std::uint64_t kLargestDescribable = std::numeric_limits<std::uint32_t>::max() - 1;

}  // namespace

std::uint64_t DownloadAnswerCeiling(std::uint64_t availableMemory) noexcept {
    if (availableMemory == 0) return kUnknownMemoryCeiling;
    // A quarter of the memory, held between the two limits. For example, 2 GiB gives 512 MiB, and
    // 8 MiB gives 2 MiB, which is raised to kCommandAnswerCeiling (4 MiB).
    return std::clamp<std::uint64_t>(availableMemory / kMemoryShare, kCommandAnswerCeiling, kLargestDescribable);
}

std::uint64_t DownloadAnswerCeiling() noexcept { return DownloadAnswerCeiling(dvx::AvailableMemory()); }

void SetAnswerTooLarge(RequestResult& result, std::uint64_t ceiling) {
    dvx::String text;
    text.Format(u"The server's answer is larger than %I64u bytes, the most this request accepts.", ceiling);
    result.Set(kRequestInvalidHeader, 0, text);
}

}  // namespace DorvexMobile
