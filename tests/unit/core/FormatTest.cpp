/*
 * Spot-checks String::Format. It checks exact output for the conversions in use, refusal of any
 * pattern without a conversion, and formatting where the target is also an argument.
 */
#include <gtest/gtest.h>

#include "Printers.h"
#include "core/Exception.h"
#include "core/String.h"

namespace dvx {
namespace {

TEST(Format, WritesTheSystemsConversions) {
    String s;
    s.Format(u"%d", -5);
    EXPECT_EQ(s, u"-5");
    s.Format(u"%d%%", 50);
    EXPECT_EQ(s, u"50%");
    s.Format(u"%s\nError: %s", u"Title", String(u"detail"));
    EXPECT_EQ(s, u"Title\nError: detail");
    s.Format(u"%S/%04d/%02x/%08X", "narrow", 7, 255u, 0xBEEFu);
    EXPECT_EQ(s, u"narrow/0007/ff/0000BEEF");
    // 90 * 0.016666668f is about 1.5000001; the float is promoted to double and rounds to "1.50".
    s.Format(u"%d mins (%.02f hrs)", 90, 90 * 0.016666668f);
    EXPECT_EQ(s, u"90 mins (1.50 hrs)");
}

TEST(Format, RefusesAPatternWithoutConversions) {
    String s(u"kept?");
    for (const char16_t* pattern : {u"plain", u"", u"100%%"}) {
        try {
            // "100%%" holds only an escaped percent, so it counts as having no conversion either.
            s.Format(pattern);
            ADD_FAILURE() << "accepted a pattern without conversions";
        } catch (const Exception& e) {
            EXPECT_EQ(String(e.GetMessage()), String(u"Invalid format string"));
            EXPECT_EQ(e.GetLine(), 564);
        }
    }
}

TEST(Format, ArgumentsMayComeFromTheTargetItself) {
    String s(u"abc");
    // The result is built from the old "abc", so the argument must be read before s is
    // overwritten.
    s.Format(u"[%s]", s);
    EXPECT_EQ(s, u"[abc]");
}

}  // namespace
}  // namespace dvx
