#pragma once
#include <cstdint>

#include "transport/RequestResult.h"

namespace DorvexMobile {

// The most a log-in, upload or log-out answer may take, as received and once inflated. These
// answers are kilobytes; a few megabytes leave room and stop a server that never ends.
inline constexpr std::uint64_t kCommandAnswerCeiling = std::uint64_t{4} << 20;

// The most the ticket download may take: a quarter of the memory the system can still give. A
// large answer is held in a spool file and inflated piece by piece, but one that cannot be read
// so (an answer whose header or digest is wrong) is decoded whole, to say what is wrong with it.
// Never less than kCommandAnswerCeiling, always below the framing's 32-bit limit; 256 MiB when
// the available memory is unknown (0).
std::uint64_t DownloadAnswerCeiling(std::uint64_t availableMemory) noexcept;
// The same for the memory available now.
std::uint64_t DownloadAnswerCeiling() noexcept;

// Ends a request whose answer is larger than ceiling: the received-data status, with a text
// that says so.
void SetAnswerTooLarge(RequestResult& result, std::uint64_t ceiling);

}  // namespace DorvexMobile
