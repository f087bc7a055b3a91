/*
 * Checks MD5 digests as lowercase hex against known vectors, both in one call and fed in pieces,
 * along with the Start, Add, Finish order the incremental digest requires. It checks Base64
 * encoding, and lenient decoding in both narrow and UTF-16 forms, with round trips of random
 * bytes. It also checks two percent-encoding helpers, one for raw bytes and one that rewrites
 * ASCII text in place.
 */
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "Printers.h"
#include "core/Base64.h"
#include "core/MD5.h"
#include "core/PercentEncoding.h"

namespace dvx {
namespace {

std::vector<std::uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(MD5, MatchesTheReferenceDigests) {
    // RFC 1321's test suite.
    const struct {
        const char* input;
        const char16_t* digest;
    } cases[] = {
        {"", u"d41d8cd98f00b204e9800998ecf8427e"},
        {"a", u"0cc175b9c0f1b6a831c399e269772661"},
        {"abc", u"900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", u"f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", u"c3fcd3d76192e4007dfb496cca67e13b"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         u"57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        // The text starts non-empty, so the check shows that Digest replaces it rather than
        // appending.
        String text(u"old");
        ASSERT_TRUE(MD5::Digest(c.input, text));
        EXPECT_EQ(text, c.digest) << c.input;

        // The same digest fed in pieces.
        MD5 md5;
        ASSERT_TRUE(md5.Start());
        const std::string_view input(c.input);
        // Slices of 7 bytes cross the 64-byte block boundary of the 80-byte input at an uneven
        // point.
        for (std::size_t i = 0; i < input.size(); i += 7) ASSERT_TRUE(md5.Add(input.substr(i, 7)));
        String pieces;
        ASSERT_TRUE(md5.Finish(&pieces));
        EXPECT_EQ(pieces, c.digest);
    }
}

TEST(MD5, RefusesWithoutAStartAndRestartsCleanly) {
    MD5 md5;
    String text(u"kept");
    // Before Start, both Add and Finish fail, and a failed Finish leaves the output text as it
    // was.
    EXPECT_FALSE(md5.Add("x"));
    EXPECT_FALSE(md5.Finish(&text));
    EXPECT_EQ(text, u"kept");
    ASSERT_TRUE(md5.Start());
    ASSERT_TRUE(md5.Add("garbage"));
    ASSERT_TRUE(md5.Start());  // drops what was fed before
    ASSERT_TRUE(md5.Add("abc"));
    // Finish accepts a null output and still succeeds.
    ASSERT_TRUE(md5.Finish(nullptr));
    EXPECT_FALSE(md5.Finish(&text));  // finishing released the digest
    ASSERT_TRUE(md5.Start());
    ASSERT_TRUE(md5.Add("abc"));
    ASSERT_TRUE(md5.Finish(&text));
    EXPECT_EQ(text, u"900150983cd24fb0d6963f7d28e17f72");
}

TEST(MD5, ThePasswordDigestIsOverUtf8Bytes) {
    String text;
    // The UTF-16 input holds two non-ASCII letters; the expected digest is that of its UTF-8 form,
    // where each of them takes two bytes.
    ASSERT_TRUE(PasswordDigest(String(u"p\u00e4ssw\u00f6rd"), text));
    EXPECT_EQ(text, u"12841e4ba5e37d2fbfc78458c6714ade");
}

TEST(Base64, EncodesTheReferenceVectors) {
    // RFC 4648 section 10, and a single zero byte.
    const struct {
        std::string_view bytes;
        const char16_t* text;
    } cases[] = {
        {"", u""},       {"f", u"Zg=="},         {"fo", u"Zm8="},         {"foo", u"Zm9v"},
        {"foob", u"Zm9vYg=="}, {"fooba", u"Zm9vYmE="}, {"foobar", u"Zm9vYmFy"},
        {std::string_view("\0", 1), u"AA=="},    {"\xff\xfe\xfd", u"//79"},
    };
    for (const auto& c : cases) {
        const auto bytes = Bytes(c.bytes);
        // Every three bytes, or fewer at the end, give four characters, so 1 byte gives 4 and 6
        // bytes give 8.
        EXPECT_EQ(Base64EncodedLength(bytes.size()), std::char_traits<char16_t>::length(c.text));
        EXPECT_EQ(Base64Encode(bytes), c.text);
        EXPECT_EQ(Base64Decode(std::u16string_view(c.text)), bytes);
    }
}

TEST(Base64, DecodesWhatTheServerSends) {
    const struct {
        std::string_view text;
        std::string_view bytes;
    } cases[] = {
        {"Zm9v\r\nYmFy\n", "foobar"},    // line breaks are skipped
        {"Zm 9v\tYm*Fy", "foobar"},      // so is anything outside the alphabet
        {"Zm9vYg==Zm9v", "foob"},        // the first fill character ends the data
        {"Zm9vYg", "foob"},              // fill characters may be missing
        {"Zm9vYmE", "fooba"},
        {"Zm9vY", "foo"},                // a lone last character gives nothing
        {"====", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Base64Decode(c.text), Bytes(c.bytes)) << c.text;
        // Each case goes through both the narrow and the UTF-16 overloads, which must agree.
        EXPECT_EQ(Base64Decode(FromUtf8(c.text)), Bytes(c.bytes)) << c.text;
    }
    // Wide characters whose low byte is in the alphabet are not letters of it.
    EXPECT_EQ(Base64Decode(std::u16string_view(u"Zm\u015a9v")), Bytes("foo"));
}

TEST(Base64, RoundTripsRandomBytesOfEveryLength) {
    std::mt19937 random(42);
    for (std::size_t length = 0; length < 300; ++length) {
        std::vector<std::uint8_t> bytes(length);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
        const String text = Base64Encode(bytes);
        // Lengths 0 to 299 cover every remainder mod 3, so every padding case makes a round trip.
        ASSERT_EQ(text.Length(), Base64EncodedLength(length));
        ASSERT_EQ(Base64Decode(text.View()), bytes);
    }
}

TEST(PercentEncoding, EncodesBytesForForms) {
    const struct {
        std::string_view bytes;
        const char16_t* text;
    } cases[] = {
        {"A ", u"%41+"},
        {"", u""},
        {"a-z/9", u"%61%2D%7A%2F%39"},
        {"\xC3\xA9\n", u"%C3%A9%0A"},
        {std::string_view("\0\xff", 2), u"%00%FF"},
    };
    // Every byte becomes %XX in upper-case hex, even letters and digits; only a space becomes +.
    for (const auto& c : cases) {
        String target(u"old");
        ASSERT_TRUE(PercentEncodeBytes(c.bytes, target));
        EXPECT_EQ(target, c.text);
    }
}

TEST(PercentEncoding, EncodesAsciiTextInPlace) {
    const struct {
        const char16_t* text;
        const char16_t* encoded;
    } cases[] = {
        {u"ab 12/c", u"ab+12%2Fc"},
        {u"line\r\nnext", u"line\r\nnext"},
        {u"a=b&c%", u"a%3Db%26c%25"},
        {u"\u0141", u"%41"},  // only the low 8 bits of a wide character
        {u"", u""},
    };
    // Letters, digits, CR and LF are kept; a space becomes +, and the punctuation shown becomes
    // %XX.
    for (const auto& c : cases) {
        String text(c.text);
        ASSERT_TRUE(PercentEncodeInPlace(text));
        EXPECT_EQ(text, c.encoded);
    }
    // A null String passes, stays null and counts as success.
    String null;
    ASSERT_TRUE(PercentEncodeInPlace(null));
    EXPECT_TRUE(null.IsNull());
}

}  // namespace
}  // namespace dvx
