/*
 * Turns server timestamps into calendar text and durations into compact text, with no time zone
 * applied. FormatDateTime splits seconds into a day number and a second of the day with floor
 * division, so times before 1970 land on the right day, then converts the day number to a
 * Gregorian date.
 */
#include "core/TimeFormat.h"

#include <ctime>

namespace dvx {
namespace {

constexpr const char16_t* kMonths[] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                       u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};

// Division rounding toward negative infinity: FloorDiv(-1, 86400) is -1, where plain division
// gives 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

struct CivilDate {
    std::int64_t year;
    unsigned month;  // 1..12
    unsigned day;
};

// The proleptic Gregorian date of a day count since 1970-01-01; valid for every 64-bit input
// that the caller can produce from seconds.
CivilDate DateOfDay(std::int64_t days) {
    // Shifts the count so each year starts in March, putting the leap day at a year's end; an era
    // is 400 years of 146097 days. Day 0 gives era 4, dayOfEra 135080, yearOfEra 369, dayOfYear
    // 306 and mp 10, hence 1 January 1970.
    days += 719468;
    const std::int64_t era = FloorDiv(days, 146097);
    const auto dayOfEra = static_cast<std::uint64_t>(days - era * 146097);
    const std::uint64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::uint64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::uint64_t mp = (5 * dayOfYear + 2) / 153;
    const auto day = static_cast<unsigned>(dayOfYear - (153 * mp + 2) / 5 + 1);
    const auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2);
    return {year, month, day};
}

}  // namespace

std::int64_t Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

DurationParts SplitDuration(std::int64_t from, std::int64_t to) {
    const std::int64_t total = to - from;
    DurationParts parts;
    // Truncating division keeps each part's sign: a total of -90 gives -30 seconds and -1 minute.
    parts.seconds = total % 60;
    parts.minutes = total / 60 % 60;
    parts.hours = total / 3600 % 24;
    parts.days = total / 86400;
    return parts;
}

String FormatDateTime(std::int64_t seconds, unsigned flags) {
    // Far outside any date a ticket can carry; kept away from overflow in the arithmetic below.
    constexpr std::int64_t kLimit = std::int64_t{1} << 52;
    // An out-of-range time is shown as 1 Jan 1970 0:00 AM.
    if (seconds > kLimit || seconds < -kLimit) seconds = 0;
    const std::int64_t day = FloorDiv(seconds, 86400);
    // Never negative thanks to floor division: seconds -1 gives day -1 and 86399, shown as 31 Dec
    // 1969 11:59 PM.
    const std::int64_t secondOfDay = seconds - day * 86400;
    const CivilDate date = DateOfDay(day);
    const int hour = static_cast<int>(secondOfDay / 3600);
    const int minute = static_cast<int>(secondOfDay / 60 % 60);

    String result;
    if ((flags & kShowDate) && date.month >= 1 && date.month <= 12) {
        result.Format(u"%d %s %I64d", static_cast<int>(date.day), kMonths[date.month - 1], static_cast<long long>(date.year));
    }
    if (flags & kShowTime) {
        String time;
        // A twelve-hour clock where midnight shows as 0 and noon as 12: hour 0 gives "0:05 AM",
        // hour 13 gives "1:05 PM".
        time.Format(u"%d:%02d %s", hour > 12 ? hour - 12 : hour, minute, hour < 12 ? u"AM" : u"PM");
        if (!result.IsEmpty()) result.AppendChar(u' ');
        result.Append(time);
    }
    return result;
}

String FormatDuration(const DurationParts& parts, bool withSeconds) {
    String result;
    String piece;
    const struct {
        std::int64_t value;
        const char16_t* pattern;
        bool shown;
    } fields[] = {{parts.days, u"%I64dd", true},
                  {parts.hours, u"%I64dh", true},
                  {parts.minutes, u"%I64dm", true},
                  {parts.seconds, u"%I64ds", withSeconds}};
    for (const auto& f : fields) {
        // Zero fields are skipped, so 1 day, 0 hours and 2 minutes give "1d2m".
        if (!f.shown || f.value == 0) continue;
        piece.Format(f.pattern, static_cast<long long>(f.value));
        result.Append(piece);
    }
    if (result.IsEmpty()) result.Assign(u"0s");
    return result;
}

String FormatMinutes(std::int32_t minutes) {
    String result;
    if (minutes == 60) {
        result.Assign(u"1 hr");
    } else if (minutes >= 0 && minutes < 60) {
        result.Format(u"%d mins", minutes);
    } else {
        // Single precision, as the hours have always been shown.
        const float hours = static_cast<float>(minutes) * 0.016666668f;
        result.Format(u"%d mins (%.02f hrs)", minutes, hours);
    }
    return result;
}

}  // namespace dvx
