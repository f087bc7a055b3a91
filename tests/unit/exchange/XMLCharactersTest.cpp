/*
 * Checks ReplaceForbiddenCharacters, which cleans UTF-8 text of the characters XML 1.0 forbids,
 * against a reference that decodes to UTF-16 first and replaces there. Fixed cases cover allowed
 * and forbidden controls, noncharacters, surrogate pairs and malformed bytes. A seeded random run
 * then compares both paths on short byte strings.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "Printers.h"
#include "exchange/XMLCharacters.h"

namespace DorvexMobile {
namespace {

// The answer is replaced in UTF-8; the values must be those its UTF-16 text would give, with the
// characters XML 1.0 forbids made "?" there.
std::u16string ViaUtf8(const std::string& bytes) {
    std::string clean;
    // A false result means nothing needed replacing and clean stays unused, so the input is
    // decoded unchanged.
    return dvx::FromUtf8(ReplaceForbiddenCharacters(bytes, clean) ? clean : bytes);
}

std::u16string ViaUtf16(const std::string& bytes) {
    std::u16string text = dvx::FromUtf8(bytes);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // Tab, newline and carriage return are the only controls below 0x20 that XML allows; lone
        // surrogate halves, U+FFFE and U+FFFF are replaced as well.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            ++i;  // a valid pair: XML allows it
        } else if ((c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || (c >= 0xD800 && c <= 0xDFFF) ||
                   c == 0xFFFE || c == 0xFFFF) {
            text[i] = u'?';
        }
    }
    return text;
}

TEST(XMLCharacters, ForbiddenCharactersBecomeQuestionMarks) {
    struct Case {
        const char* what;
        std::string bytes;
        std::u16string expected;
    } cases[] = {
        {"allowed controls stay", "a\tb\nc\rd", u"a\tb\nc\rd"},
        {"other controls", std::string("\x00\x01\x08\x0b\x0c\x0e\x1f", 7), u"???????"},
        {"U+FFFE and U+FFFF", "\xef\xbf\xbe\xef\xbf\xbf", u"??"},
        {"outside the basic plane stays", "\xf0\x9f\x98\x80", u"\U0001F600"},
        {"encoded surrogate", "\xed\xa0\x80", u"\uFFFD"},
        {"stray continuation byte", "a\x80z", u"a\uFFFDz"},
        {"cut-off sequence", "a\xe2\x82", u"a\uFFFD"},
        {"replacement character itself", "\xef\xbf\xbd", u"\uFFFD"},
    };
    // Malformed bytes already decode to one U+FFFD each, which XML allows, so both paths must
    // agree on that too; "\xed\xa0\x80" gives one U+FFFD, not "?".
    for (const Case& c : cases) {
        EXPECT_EQ(ViaUtf8(c.bytes), c.expected) << c.what;
        EXPECT_EQ(ViaUtf16(c.bytes), c.expected) << c.what;
    }
    std::string untouched;
    // Clean input that includes a two-byte and a four-byte character reports no change and leaves
    // the output empty.
    EXPECT_FALSE(ReplaceForbiddenCharacters("plain <b>text</b> \xc3\xa5 \xf0\x9f\x98\x80", untouched));
    EXPECT_TRUE(untouched.empty());
}

TEST(XMLCharacters, TheUtf8FormGivesWhatTheUtf16TextWouldOnAnyBytes) {
    // A fixed seed makes every run identical, so any failure can be repeated.
    std::mt19937 random(12345);
    // Bytes weighted towards the interesting ones: controls, lead and continuation bytes.
    const unsigned char pool[] = {0x00, 0x01, 0x09, 0x0a, 0x1f, 'a', '<', 0x7f, 0x80, 0xbf, 0xc0, 0xc2, 0xdf,
                                  0xe0, 0xed, 0xef, 0xbe, 0xbd, 0xf0, 0xf4, 0xf5, 0xff, 0x9f, 0xa0};
    for (int round = 0; round < 20000; ++round) {
        // Lengths run from 0 to 11 bytes, over 20000 rounds.
        std::string bytes(random() % 12, '\0');
        for (char& b : bytes) b = static_cast<char>(pool[random() % sizeof pool]);
        ASSERT_EQ(ViaUtf8(bytes), ViaUtf16(bytes)) << testing::PrintToString(bytes);
    }
}

}  // namespace
}  // namespace DorvexMobile
