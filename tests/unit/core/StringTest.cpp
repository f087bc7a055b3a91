/*
 * Checks that dvx::String keeps a never-assigned null buffer apart from an empty one, and that
 * append, substring, replace, insert, UTF-8 conversion and direct buffer writes keep the text
 * ended by its first zero character. Each test builds its own strings, so tests share no state.
 * ExpectRaises is the one helper: it runs an action that must throw and matches the
 * dvx::Exception's source, message, line value and code.
 */
#include <gtest/gtest.h>

#include "Printers.h"
#include "core/Exception.h"
#include "core/String.h"

namespace dvx {
namespace {

// Reports a failure if the action returns normally; an exception of any other type is not caught
// here and leaves the test for gtest to report.
void ExpectRaises(const std::function<void()>& action, const char16_t* message, int line, std::uint32_t code) {
    try {
        action();
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(String(e.GetSource()), String(u"DVXString"));
        EXPECT_EQ(String(e.GetMessage()), String(message));
        EXPECT_EQ(e.GetLine(), line);
        EXPECT_EQ(e.GetCode(), code);
    }
}

TEST(String, NeverAssignedIsNullAndEqualsOnlyTheEmptyText) {
    String s;
    EXPECT_TRUE(s.IsNull());
    EXPECT_TRUE(s.Equals(u""));
    EXPECT_FALSE(s.Equals(u"a"));
    // A null pointer is not taken as empty text: the null String equals "" but not nullptr.
    EXPECT_FALSE(s.Equals(nullptr));
}

TEST(String, AppendingNothingKeepsANullBufferNull) {
    String s;
    s.Append(u"");
    // Appending an empty text or a null pointer must not allocate, so the string is still null
    // afterwards.
    s.Append(static_cast<const char16_t*>(nullptr));
    EXPECT_TRUE(s.IsNull());
    s.Append(u"ab");
    s.AppendChar(u'c');
    // Appending the string to itself must read its old contents before the buffer grows: "abc"
    // plus itself gives "abcabc".
    s.Append(s);
    EXPECT_EQ(s, u"abcabc");
}

TEST(String, IndexErrorsCarryTheirLines) {
    String empty;
    // Each expected exception carries the message, the code E_FAIL and an exact line value, and
    // all four must match.
    ExpectRaises([&] { empty.At(0); }, u"Offset out of range", 797, E_FAIL);
    ExpectRaises([&] { empty.Find(u'a'); }, u"Offset out of range", 317, E_FAIL);
    String abc(u"abc");
    // A four-character prefix compared against a three-character string is out of range.
    ExpectRaises([&] { abc.ComparePrefix(u"abcd", 4); }, u"Offset out of range", 544, E_FAIL);
    String target;
    // A start of 3 is at the end of "abc", so nothing is left to take.
    ExpectRaises([&] { target.SubstringOf(abc, 3); }, u"Offset out of range", 259, E_FAIL);
    // A length of -1 makes the ANSI conversion fail, not read an unbounded text.
    ExpectRaises([&] { target.AssignAnsi("", -1); }, u"ASCII to UNICODE conversion failed", 609, E_FAIL);
}

TEST(String, SubstringOfAnEmptySourceIsEmptyWhateverTheRange) {
    String target(u"old");
    // An empty source gives an empty result whatever the start and count.
    target.SubstringOf(String(), 10, 5);
    EXPECT_TRUE(target.IsEmpty());
    // A count past the end is cut to what remains: from 1 with 99 gives "ello".
    target.SubstringOf(String(u"hello"), 1, 99);
    EXPECT_EQ(target, u"ello");
    // Source and target may be the same object.
    target.SubstringOf(target, 1, 2);
    EXPECT_EQ(target, u"ll");
}

TEST(String, ReplaceAllDoublesApostrophesWithoutRescanning) {
    String s(u"O'Brien");
    // The inserted "''" is not searched again, so the count is 1, not endless.
    EXPECT_EQ(s.ReplaceAll(u"'", u"''"), 1);
    EXPECT_EQ(s, u"O''Brien");
    String plain(u"plain");
    EXPECT_EQ(plain.ReplaceAll(u"'", u"''"), 0);
    EXPECT_EQ(plain, u"plain");
    // A null string returns -1, which tells it apart from a string with 0 replacements.
    EXPECT_EQ(String().ReplaceAll(u"'", u"''"), -1);
}

TEST(String, InsertClampsThePosition) {
    String s(u"ac");
    s.Insert(String(u"b"), 1);
    // A position past the end appends, so "!" lands last.
    s.Insert(String(u"!"), 99);
    EXPECT_EQ(s, u"abc!");
}

TEST(String, Utf8RoundTripKeepsSurrogatePairs) {
    // The emoji lies outside the 16-bit range, so it is a surrogate pair in UTF-16 and must become
    // one four-byte UTF-8 sequence and come back as the same pair.
    const std::u16string text = u"Zoë \U0001F600 €";
    EXPECT_EQ(FromUtf8(ToUtf8(text)), text);
    // A lone lead byte 0xC3 with nothing after it decodes to the replacement character.
    EXPECT_EQ(FromUtf8("\xC3"), u"\uFFFD");
}

TEST(String, BuffersOfAnySizeStayTerminated) {
    String s;
    // Allocate(0) still gives a real, empty, non-null buffer.
    ASSERT_TRUE(s.Allocate(0));
    EXPECT_FALSE(s.IsNull());
    EXPECT_EQ(s.Length(), 0u);
    // Allocate(3) leaves room for three characters and a terminator.
    ASSERT_TRUE(s.Allocate(3));
    s.Buffer()[0] = u'a';
    s.Buffer()[1] = u'b';
    s.Buffer()[2] = u'c';  // every asked-for character used: the text still ends
    EXPECT_EQ(s, u"abc");
    ASSERT_TRUE(s.Grow(0));  // must not free the buffer behind the string's back
    EXPECT_FALSE(s.IsNull());
    EXPECT_EQ(s, u"");
    s.Assign(u"abcdef");
    ASSERT_TRUE(s.Grow(3));  // shrinking keeps what fits with its terminator
    EXPECT_EQ(s, u"ab");
    ASSERT_TRUE(s.Grow(10));
    EXPECT_EQ(s, u"ab");
    s.Append(u"cd");
    EXPECT_EQ(s, u"abcd");
    // A size that cannot be allocated returns false and leaves the text as it was.
    EXPECT_FALSE(s.Grow(SIZE_MAX));
    EXPECT_EQ(s, u"abcd");
}

TEST(String, LengthFollowsWritesThroughTheBuffer) {
    String s(u"abc");
    s.Append(u"def");
    EXPECT_EQ(s.Length(), 6u);
    s.Buffer()[2] = u'\0';  // a caller that writes the text itself
    // Length follows the first zero written through Buffer, and later appends continue from there.
    EXPECT_EQ(s.Length(), 2u);
    EXPECT_EQ(s, u"ab");
    s.Append(u"!");
    EXPECT_EQ(s, u"ab!");
    ASSERT_TRUE(s.Allocate(8));
    char16_t* out = s.Buffer();
    for (int i = 0; i < 8; ++i) out[i] = static_cast<char16_t>(u'0' + i);
    EXPECT_EQ(s, u"01234567");
    // A zero character ends a text wherever it comes from.
    s.Assign(std::u16string_view(u"ab\0cd", 5));
    EXPECT_EQ(s.Length(), 2u);
    s.Append(std::u16string_view(u"x\0y", 3));
    EXPECT_EQ(s, u"abx");
    s.AppendChar(u'\0');
    EXPECT_EQ(s, u"abx");
}

TEST(String, ManyAppendsBuildTheWholeText) {
    String s;
    std::u16string expected;
    for (int i = 0; i < 5000; ++i) {
        const char16_t piece[] = {static_cast<char16_t>(u'a' + i % 26), u'-', u'\0'};
        s.Append(piece);
        // The view of the string's own first three characters is appended while the buffer may be
        // reallocating; expected repeats every step in a std::u16string.
        if (i % 100 == 0) s.Append(s.View().substr(0, 3));  // a piece of itself, while it grows
        expected += piece;
        if (i % 100 == 0) expected += expected.substr(0, 3);
    }
    EXPECT_EQ(s.View(), expected);
    String moved(std::move(s));
    EXPECT_EQ(moved.View(), expected);
    // Moving out leaves the source null.
    EXPECT_TRUE(s.IsNull());
}

}  // namespace
}  // namespace dvx
