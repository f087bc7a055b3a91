#include "shell/TimeText.h"

#include "core/TimeFormat.h"
#include "widgets/Text.h"

namespace DorvexMobile::TimeText {

std::int64_t Now() { return dvx::Now(); }

QString Date(std::int64_t seconds) { return ToQString(dvx::FormatDateTime(seconds, dvx::kShowDate)); }

QString Since(std::int64_t from, std::int64_t to, bool withSeconds) {
    dvx::DurationParts parts = dvx::SplitDuration(from, to);
    // A time a little ahead of the clock (the clock counts in 100 seconds) is no time at all.
    for (std::int64_t* part : {&parts.days, &parts.hours, &parts.minutes, &parts.seconds})
        if (*part < 0) *part = 0;
    return ToQString(dvx::FormatDuration(parts, withSeconds));
}

}  // namespace DorvexMobile::TimeText
