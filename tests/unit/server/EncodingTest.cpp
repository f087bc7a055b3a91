// Form decoding, the byte codecs and the answer frame.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "ServerTestSupport.h"
#include "server/Codec.h"
#include "server/Form.h"
#include "server/Framing.h"

namespace dvx::server {
namespace {

TEST(ServerForm, DecodesValues) {
    struct Case {
        const char* encoded;
        std::string decoded;
    } cases[] = {
        {"%48%69+%74%68%65%72%65", "Hi there"},
        {"a+b", "a b"},
        {"%2b%2B", "++"},                      // either case of hex digits
        {"100%", "100%"},                      // a lone "%" at the end stays
        {"%4", "%4"},                          // one digit is not an escape
        {"%zz%41", "%zzA"},
        {"%C3%A9t%C3%A9", "\xC3\xA9t\xC3\xA9"},  // UTF-8 bytes come through untouched
        {"%00x", std::string("\0x", 2)},
    };
    for (const Case& c : cases) EXPECT_EQ(FormDecode(c.encoded), c.decoded) << c.encoded;
}

TEST(ServerForm, SplitsBodyIntoFields) {
    auto fields = ParseForm("_randomnumber=1234&_m=tickets&_a=mobilepush&sessionid=abc&xml=%3Cmobile%3E%26%3C%2Fmobile%3E");
    EXPECT_EQ(fields["_randomnumber"], "1234");
    EXPECT_EQ(fields["_a"], "mobilepush");
    EXPECT_EQ(fields["xml"], "<mobile>&</mobile>");  // an encoded "&" belongs to the value

    auto odd = ParseForm("a=1&&b&a=2&=x&c=");
    EXPECT_EQ(odd["a"], "1");  // the first of a repeated name counts
    EXPECT_EQ(odd.count("b"), 1u);
    EXPECT_EQ(odd["b"], "");
    EXPECT_EQ(odd["c"], "");
    EXPECT_EQ(odd[""], "x");
    EXPECT_TRUE(ParseForm("").empty());
}

TEST(ServerCodec, Base64RoundTripsAndSkipsForeignCharacters) {
    for (std::string bytes : {std::string(), std::string("a"), std::string("ab"), std::string("abc"),
                              std::string("\xff\x00\x10 binary", 10)}) {
        EXPECT_EQ(Base64Decode(Base64Encode(bytes)), bytes);
    }
    EXPECT_EQ(Base64Encode("Hi?>"), "SGk/Pg==");
    EXPECT_EQ(Base64Decode("SGk/\r\nPg==trailing"), "Hi?>");
    EXPECT_EQ(Base64Decode("SGk=SGk="), "Hi");  // decoding stops at the first "="
}

TEST(ServerCodec, InflateRejectsDamagedStreams) {
    std::string text(5000, 'x');
    std::string packed = Deflate(text);
    EXPECT_EQ(Inflate(packed), text);
    EXPECT_THROW(Inflate(packed.substr(0, packed.size() / 2)), std::runtime_error);
    EXPECT_THROW(Inflate("not zlib at all"), std::runtime_error);
}

TEST(ServerFraming, PlainAnswerRepeatsDigestAndLength) {
    std::string body = "<a>one;two;three</a>";
    auto frame = test::SplitFrame(FrameAnswer(body, false));
    ASSERT_TRUE(frame);
    EXPECT_FALSE(frame->compressed);
    EXPECT_EQ(frame->sentDigest, Md5Hex(body));
    EXPECT_EQ(frame->plainDigest, Md5Hex(body));
    EXPECT_EQ(frame->sentLength, body.size());
    EXPECT_EQ(frame->plainLength, body.size());
    EXPECT_EQ(frame->payload, body);  // semicolons in the body are the body's
}

TEST(ServerFraming, CompressedAnswerDescribesBothForms) {
    std::string body(3000, 'z');
    body += "ünïcode";
    auto frame = test::SplitFrame(FrameAnswer(body, true));
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->compressed);
    EXPECT_EQ(frame->sentDigest, Md5Hex(frame->payload));
    EXPECT_EQ(frame->sentLength, frame->payload.size());
    EXPECT_EQ(frame->plainDigest, Md5Hex(body));
    EXPECT_EQ(frame->plainLength, body.size());
    EXPECT_EQ(Inflate(frame->payload), body);
}

TEST(ServerFraming, DamageSpoilsOnlyWhatWasAskedFor) {
    std::string body = "-1 is not special here, any text is";
    for (bool compress : {false, true}) {
        SCOPED_TRACE(compress ? "compressed" : "plain");
        auto good = test::SplitFrame(FrameAnswer(body, compress));
        auto spoiled = test::SplitFrame(FrameAnswer(body, compress, {.wrongDigest = true}));
        ASSERT_TRUE(good && spoiled);
        // The digest the client checks differs; everything else is intact.
        const std::string& checked = compress ? spoiled->sentDigest : spoiled->plainDigest;
        EXPECT_NE(checked, compress ? good->sentDigest : good->plainDigest);
        EXPECT_EQ(checked.size(), 32u);
        EXPECT_EQ(spoiled->payload, good->payload);

        auto cut = test::SplitFrame(FrameAnswer(body, compress, {.truncated = true}));
        ASSERT_TRUE(cut);
        EXPECT_EQ(cut->sentLength, good->sentLength);  // the header still promises the whole body
        EXPECT_EQ(cut->payload, good->payload.substr(0, good->payload.size() / 2));
    }
}

TEST(ServerFraming, MalformedDocumentFailsWhereTheClientParses) {
    pugi::xml_document doc;
    EXPECT_FALSE(doc.load_string(MalformDocument("<?xml version=\"1.0\"?><login><a/></login>").c_str()));

    // A download is read ticket by ticket, so the damage must sit inside a ticket.
    std::string download = MalformDocument(
        "<download><ticketcount><![CDATA[1]]></ticketcount><ticket><entry/></ticket></download>");
    size_t from = download.find("<ticket>");
    size_t to = download.find("</ticket>") + 9;
    EXPECT_FALSE(doc.load_string(download.substr(from, to - from).c_str()));
    EXPECT_EQ(MalformDocument("-1"), "-1");
}

}  // namespace
}  // namespace dvx::server
