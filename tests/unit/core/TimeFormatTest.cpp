/*
 * Checks the text formatters for calendar times, elapsed durations and minute counts, and
 * FitText's cutting of text to a width with trailing dots. Times are seconds since the epoch, and
 * flags choose the date part, the time part, both or neither. SplitDuration breaks the span
 * between two instants into parts that FormatDuration renders. FitText measures text only through
 * the width function the caller passes, here ten per UTF-16 unit.
 */
#include <gtest/gtest.h>

#include "Printers.h"
#include "core/FitText.h"
#include "core/TimeFormat.h"

namespace dvx {
namespace {

constexpr std::int64_t kJan2nd2007 = 1167696000;  // 2007-01-02 00:00

TEST(TimeFormat, DatesAndTimesWithoutTimeZones) {
    const struct {
        std::int64_t seconds;
        unsigned flags;
        const char16_t* text;
    } cases[] = {
        {kJan2nd2007 + 5 * 60, kShowDate | kShowTime, u"2 Jan 2007 0:05 AM"},
        {kJan2nd2007 + 12 * 3600 + 5 * 60, kShowTime, u"12:05 PM"},
        {kJan2nd2007 + 23 * 3600 + 59 * 60 + 59, kShowTime, u"11:59 PM"},
        {kJan2nd2007 + 11 * 3600, kShowTime, u"11:00 AM"},
        {kJan2nd2007, kShowDate, u"2 Jan 2007"},
        {0, kShowDate | kShowTime, u"1 Jan 1970 0:00 AM"},
        {951782400, kShowDate, u"29 Feb 2000"},
        {4107542400, kShowDate, u"1 Mar 2100"},
        {-1, kShowDate | kShowTime, u"31 Dec 1969 11:59 PM"},
        {kJan2nd2007, 0, u""},
    };
    // Flags 0 show nothing and give empty text. The clock is 12-hour with midnight written as 0,
    // not 12, while noon is 12 PM. A value of -1 falls one second before the epoch and is shown as
    // the day before.
    for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.seconds, c.flags), c.text) << c.seconds;
    // Nothing a server can send makes it fail.
    for (std::int64_t extreme : {INT64_MIN, INT64_MAX, std::int64_t{INT32_MIN}, std::int64_t{UINT32_MAX}}) {
        // The extremes of 64-bit and 32-bit values must still give some text and never an empty
        // result.
        EXPECT_FALSE(FormatDateTime(extreme, kShowDate | kShowTime).IsEmpty());
    }
}

TEST(TimeFormat, DurationsAndAges) {
    const struct {
        std::int64_t ago;
        bool withSeconds;
        const char16_t* text;
    } cases[] = {
        {93600, false, u"1d2h"},
        {3725, true, u"1h2m5s"},
        {3725, false, u"1h2m"},
        {0, true, u"0s"},
        {0, false, u"0s"},
        {59, false, u"0s"},
        {86400 * 400 + 60, true, u"400d1m"},
    };
    // Now is read once, so every case measures from the same instant.
    const std::int64_t now = Now();
    for (const auto& c : cases) {
        // The span runs from now - ago to now: 93600 is 86400 + 7200, so "1d2h". Under a minute
        // without seconds shows "0s", and zero parts are left out, as in "400d1m".
        EXPECT_EQ(FormatDuration(SplitDuration(now - c.ago, now), c.withSeconds), c.text) << c.ago;
    }
    // Equal instants give all-zero parts.
    EXPECT_EQ(SplitDuration(5, 5), DurationParts{});
    // 93661 seconds are 1 day, 2 hours, 1 minute and 1 second, which gives the part order: days,
    // hours, minutes, seconds.
    EXPECT_EQ(SplitDuration(0, 93600 + 61), (DurationParts{1, 2, 1, 1}));
}

TEST(TimeFormat, Minutes) {
    const struct {
        std::int32_t minutes;
        const char16_t* text;
    } cases[] = {
        {0, u"0 mins"},   {1, u"1 mins"}, {59, u"59 mins"}, {60, u"1 hr"},
        {75, u"75 mins (1.25 hrs)"},       {90, u"90 mins (1.50 hrs)"},
        {-30, u"-30 mins (-0.50 hrs)"},
        {INT32_MAX, u"2147483647 mins (35791396.00 hrs)"},  // single precision
    };
    // A whole number of hours shows only hours: 60 gives "1 hr". Otherwise the hours follow with
    // two decimals: 75/60 = 1.25, and -30 gives -0.50.
    for (const auto& c : cases) EXPECT_EQ(FormatMinutes(c.minutes), c.text) << c.minutes;
}

TEST(FitText, CutsAtTheLastCharacterThatStillFits) {
    // Every UTF-16 unit is ten wide, surrogate halves included.
    const TextWidth tenPerChar = [](std::u16string_view t) { return static_cast<int>(t.size()) * 10; };
    const struct {
        const char16_t* text;
        int width;
        const char16_t* fitted;
    } cases[] = {
        {u"short", 50, u"short"},
        {u"longer text", 100, u"longer ..."},
        {u"abcdef", 59, u"ab..."},
        {u"abcdef", 10, u"..."},  // not even the dots fit: only they are left
        {u"", 0, u""},
    };
    // "abc..." would be 60 and not fit in 59, so "ab..." (50) is kept. At width 10 not even the
    // dots (30) fit, and they alone are left.
    for (const auto& c : cases) {
        String text(c.text);
        FitText(text, c.width, tenPerChar);
        EXPECT_EQ(text, c.fitted) << c.width;
    }
    String pair(u"ab\U0001F600cdef");
    // After the dots take 30 of the 60, room is left for "ab" and half the pair. The half is
    // dropped with its partner, so only "ab" stays.
    FitText(pair, 60, tenPerChar);  // room for three units before the dots: the pair is not split
    EXPECT_EQ(pair, u"ab...");
}

}  // namespace
}  // namespace dvx
