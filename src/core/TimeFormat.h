#pragma once
#include <cstdint>

#include "core/String.h"

namespace dvx {

// Times are seconds since 1970-01-01 00:00 as the server sends them, shown without any
// time-zone adjustment.

// The current time in those seconds.
std::int64_t Now();

struct DurationParts {
    std::int64_t days = 0;
    std::int64_t hours = 0;
    std::int64_t minutes = 0;
    std::int64_t seconds = 0;
    friend bool operator==(const DurationParts&, const DurationParts&) = default;
};

// to - from, split by truncating division.
DurationParts SplitDuration(std::int64_t from, std::int64_t to);

inline constexpr unsigned kShowDate = 1;  // "2 Jan 2007"
inline constexpr unsigned kShowTime = 2;  // "0:05 AM"

// The date, the time of day, or both separated by one blank.
String FormatDateTime(std::int64_t seconds, unsigned flags);

// "1d2h", "1h2m5s" (seconds only when asked); "0s" when nothing is left.
String FormatDuration(const DurationParts& parts, bool withSeconds);

// "45 mins", "1 hr", "90 mins (1.50 hrs)".
String FormatMinutes(std::int32_t minutes);

}  // namespace dvx
