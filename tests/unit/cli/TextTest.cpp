#include <gtest/gtest.h>

#include "Printers.h"
#include "cli/TerminalHost.h"
#include "cli/Text.h"

namespace dvx::cli {
namespace {

TEST(Text, DisplayWidthCountsColumnsNotBytes) {
    struct Case {
        const char* text;
        std::size_t width;
    };
    const Case cases[] = {
        {"Alex Morgan", 11},
        {"J\xc3\xbcrgen Wei\xc3\x9f", 11},             // Jürgen Weiß: two letters of two bytes each
        {"Zo\xc3\xab \xc3\x93 Briain", 12},            // Zoë Ó Briain
        {"e\xcc\x81", 1},                              // e and a combining acute accent
        {"\xe5\xb1\xb1\xe7\x94\xb0", 4},               // two wide CJK characters
        {"ok \xf0\x9f\x98\x80", 5},                    // an emoji takes two columns
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(DisplayWidth(c.text), c.width) << c.text;
}

TEST(Text, ACutFallsBetweenCharactersNeverInsideOne) {
    const std::string emoji = "\xf0\x9f\x98\x80";
    struct Case {
        std::string text;
        std::size_t characters;
        std::string expected;
        bool cut;
    };
    const Case cases[] = {
        {std::string(24, 'a') + emoji + "b", 25, std::string(24, 'a') + emoji, true},
        {std::string(25, 'a'), 25, std::string(25, 'a'), false},
        {std::string(26, 'a'), 25, std::string(25, 'a'), true},
        {"\xc3\xa9t\xc3\xa9", 2, "\xc3\xa9t", true},
        {"", 3, "", false},
    };
    for (const Case& c : cases) {
        bool cut = false;
        EXPECT_EQ(FirstCharacters(c.text, c.characters, cut), c.expected) << c.text;
        EXPECT_EQ(cut, c.cut) << c.text;
    }
}

// A UTF-16 file was queued as garbage; a NUL would cut the text in the upload.
TEST(Text, OnlyUtf8WithoutNulIsQueued) {
    struct Case {
        std::string bytes;
        bool accepted;
    };
    const Case cases[] = {
        {"plain", true},
        {"caf\xc3\xa9 \xf0\x9f\x98\x80", true},
        {"\xef\xbf\xbd stays", true},                           // a real replacement character
        {std::string("\xff\xfeH\0i\0", 6), false},              // UTF-16 with its byte-order mark
        {std::string("a\0b", 3), false},
        {"caf\xe9", false},                                     // Latin-1
        {"\xc3", false},                                        // cut in the middle of a character
        {"\xed\xa0\x80", false},                                // an encoded surrogate
    };
    for (const Case& c : cases) EXPECT_EQ(TextProblem(c.bytes).empty(), c.accepted) << c.bytes;
}

TEST(Text, AValueStaysOnOneLine) {
    EXPECT_EQ(OneLine("a\tb\nc\\d\r\x01"), "a\\tb\\nc\\\\d\\r\\x01");
    EXPECT_EQ(OneLine("https://desk.example.com/"), "https://desk.example.com/");
}

TEST(TerminalHost, ABoxHasNoBlankFirstLineAndLongLinesAreCut) {
    EXPECT_EQ(BoxText(u"\r\n\nError: import failed"), "Error: import failed");
    EXPECT_EQ(BoxText(u"one\r\n\r\ntwo"), "one\n\ntwo");
    const std::string shown = BoxText(String(std::u16string(1000, u'x')), 300);
    EXPECT_EQ(shown, std::string(300, 'x') + "... (700 more characters)");
}

}  // namespace
}  // namespace dvx::cli
