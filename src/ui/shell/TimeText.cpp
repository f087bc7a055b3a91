#include "shell/TimeText.h"

#include "core/TimeFormat.h"
#include "shell/Text.h"

namespace DorvexMobile::TimeText {

std::int64_t Now() { return dvx::Now(); }

QString Date(std::int64_t seconds) { return ToQString(dvx::FormatDateTime(seconds, dvx::kShowDate)); }

QString Since(std::int64_t from, std::int64_t to, bool withSeconds) {
    return ToQString(dvx::FormatDuration(dvx::SplitDuration(from, to), withSeconds));
}

}  // namespace DorvexMobile::TimeText
