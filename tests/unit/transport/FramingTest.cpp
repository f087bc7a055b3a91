// Reading the server's answer frame: header, digests, inflate, conversion and refusals.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "Frames.h"
#include "Printers.h"
#include "ScriptedHost.h"
#include "core/Event.h"
#include "transport/AnswerDecoder.h"
#include "transport/TALVOHeader.h"
#include "transport/ZLibXMLProcessor.h"

namespace DorvexMobile {
namespace {

using dvx::test::Deflate;
using dvx::test::FrameCompressed;
using dvx::test::FramePlain;
using dvx::test::Md5Hex;
using dvx::test::Received;

// Uppercases byte by byte, casting to unsigned char because std::toupper is undefined for negative
// values. The cases use it to show that an uppercased hex digest is refused: the digest comparison
// is case-sensitive.
std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A compressed frame whose fields are given one by one.
std::string Frame(const std::string& word, const std::string& sentDigest, const std::string& plainDigest,
                  const std::string& sentLength, const std::string& plainLength, const std::string& body) {
    // The body comes last, so it may hold semicolons of its own. For example,
    // Frame("uncompressed", "d1", "d2", "0", "3", "abc") gives "uncompressed;d1;d2;0;3;abc".
    return word + ";" + sentDigest + ";" + plainDigest + ";" + sentLength + ";" + plainLength + ";" + body;
}

// Deflates 5000 'x' and keeps only the first half of the compressed bytes. The digests and lengths
// match the cut bytes and the full text, so the header and the sent digest pass and only inflate
// fails.
std::string TruncatedStream() {
    const std::string text(5000, 'x');
    std::string z = Deflate(text);
    z.resize(z.size() / 2);
    return Frame("compressed", Md5Hex(z), Md5Hex(text), std::to_string(z.size()), std::to_string(text.size()), z);
}

// Declares a plain length of 10 for 100000 inflated bytes. The decode cases expect success here,
// and the ceiling cases reuse the idea with other limits.
std::string UnderstatedLength() {
    const std::string text(100000, 'y');
    const std::string z = Deflate(text);
    return Frame("compressed", Md5Hex(z), Md5Hex(text), std::to_string(z.size()), "10", z);
}

// Both digests and the sent length are correct; only the declared plain length is chosen by the
// caller.
std::string CompressedWithLength(const std::string& text, const std::string& length) {
    const std::string z = Deflate(text);
    return Frame("compressed", Md5Hex(z), Md5Hex(text), std::to_string(z.size()), length, z);
}

// In the table, status 0 is success, 3 a trashed header, 4 a digest mismatch, 5 an expired
// session, 6 a failed authentication and 7 a failed decompression or conversion, as the expected
// messages show.
struct DecodeCase {
    const char* name;
    std::string raw;
    std::int32_t status;
    std::uint32_t code;
    std::u16string answer;       // checked when status is 0, 5 or 6
    std::u16string messageStart;  // the message must begin with this
};

std::vector<DecodeCase> DecodeCases() {
    const std::string xml = "<?xml version=\"1.0\"?><kayako><ticket/></kayako>";
    // digestA is the digest of an unrelated text, placed in fields that a case expects either to
    // be ignored or to mismatch. body has an empty field and a trailing semicolon, to show that
    // only the header's separators split the frame.
    const std::string digestA = Md5Hex("other"), body = "a;b;;c;";
    return {
        {"PlainBody", FramePlain(xml), 0, 0, u"<?xml version=\"1.0\"?><kayako><ticket/></kayako>",
         u"The operation completed successfully."},
        {"CompressedBody", FrameCompressed(xml), 0, 0, u"<?xml version=\"1.0\"?><kayako><ticket/></kayako>",
         u"The operation completed successfully."},
        {"BodyFullOfSemicolons", FramePlain(body), 0, 0, u"a;b;;c;", u"The operation"},
        {"PlainUsesOnlyThirdDigestAndFifthLength",
         Frame("uncompressed", digestA, Md5Hex(body), "999999", std::to_string(body.size()), body), 0, 0, u"a;b;;c;",
         u"The operation"},
        {"PlainIgnoresBytesBehindDeclaredLength",
         Frame("uncompressed", digestA, Md5Hex("abc"), "0", "3", "abcTRAILING"), 0, 0, u"abc", u"The operation"},
        {"FirstFieldOnlyNeedsToBeginWithTheWord", "compressedXYZ" + FrameCompressed("hi").substr(10), 0, 0, u"hi",
         u"The operation"},
        {"MultiByteText", FramePlain("gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9D\x84\x9E"), 0, 0,
         u"gr\u00FC\u00DFe \u20AC \U0001D11E", u"The operation"},
        {"SessionExpired", FramePlain("-1"), 5, 1, u"-1", u"The session has expired."},
        {"SessionExpiredCompressed", FrameCompressed("-1"), 5, 1, u"-1", u"The session has expired."},
        {"AuthenticationFailed", FramePlain("-2"), 6, 2, u"-2", u"Authentication has failed."},
        {"LeadingBlankIsNoRefusal", FramePlain(" -1"), 0, 0, u" -1", u"The operation"},
        {"TrailingLineEndIsNoRefusal", FramePlain("-1\n"), 0, 0, u"-1\n", u"The operation"},
        {"UpperCaseDigestPlain",
         Frame("uncompressed", digestA, Upper(Md5Hex(xml)), "0", std::to_string(xml.size()), xml), 4, 0, u"",
         u"The locally computed MD5-sum for received un-compressed data does not match"},
        {"UpperCaseDigestCompressed",
         [&] {
             // Only the sent digest is uppercased, so the check on the compressed bytes is the one
             // that fails, not the check on the inflated text.
             const std::string z = Deflate(xml);
             return Frame("compressed", Upper(Md5Hex(z)), Md5Hex(xml), std::to_string(z.size()),
                          std::to_string(xml.size()), z);
         }(),
         4, 0, u"", u"The locally computed MD5-sum for received zlib-compressed data does not match"},
        {"WrongDigest", Frame("uncompressed", digestA, Md5Hex("tampered"), "0", "3", "abc"), 4, 0, u"",
         u"The locally computed MD5-sum for received un-compressed data"},
        {"TruncatedZlibStream", TruncatedStream(), 7, 0, u"",
         u"An error occurred while decompressing zlib-compressed data."},
        {"ZeroUncompressedLength", CompressedWithLength("text", "0"), 7, 0, u"",
         u"An error occurred while decompressing zlib-compressed data."},
        // The uncompressed length sizes the text but does not judge it.
        {"InflatesBeyondDeclaredLength", UnderstatedLength(), 0, 0, std::u16string(100000, u'y'), u"The operation"},
        {"InflatesShortOfDeclaredLength", CompressedWithLength(xml, std::to_string(xml.size() + 10)), 0, 0,
         u"<?xml version=\"1.0\"?><kayako><ticket/></kayako>", u"The operation"},
        {"FourSemicolons", "uncompressed;d1;d2;5;", 3, 0, u"",
         u"Received trashed response from server (invalid header)!\n\nData: (uncompressed;d1;d2;5;)"},
        {"UnknownCompressionWord", "gzip;a;b;1;1;x", 3, 0, u"", u"Received trashed response"},
        {"EmptyAnswer", "", 3, 0, u"", u"Received trashed response from server (invalid header)!\n\nData: ()"},
        {"PlainLengthBeyondReceivedBytes", Frame("uncompressed", digestA, Md5Hex("abc"), "0", "4000", "abc"), 3, 0,
         u"", u"Received trashed response"},
        {"CompressedLengthBeyondReceivedBytes", Frame("compressed", digestA, digestA, "4294967296", "10", "z"), 3, 0,
         u"", u"Received trashed response"},
        {"EmptyDigestField", Frame("uncompressed", "", Md5Hex("abc"), "0", "3", "abc"), 7, 0x80004005u, u"",
         u"ASCII to UNICODE conversion failed"},
        {"EmptyPlainBody", FramePlain(""), 7, 0, u"", u""},
    };
}

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

// Decodes into UTF-16 text with no cancel event and no inflate sink.
TEST_P(DecodeTest, AsUtf16Text) {
    const DecodeCase& c = GetParam();
    dvx::test::ScriptedHost host;
    RequestResult result;
    dvx::String answer;
    DecodeAnswer(Received(c.raw), nullptr, nullptr, host, result, answer);

    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.errorCode, c.code);
    EXPECT_TRUE(result.message.View().starts_with(c.messageStart)) << dvx::ToUtf8(result.message.View());
    // The answer is compared on success and for the two refusals, whose "-1" and "-2" bodies are
    // still handed back. Other failures leave the answer unchecked.
    if (c.status == 0 || c.status == 5 || c.status == 6) {
        EXPECT_EQ(answer.View(), c.answer);
    }
    // Every outcome, refusal or failure, is reported through RequestResult and never as a message
    // box.
    EXPECT_TRUE(host.Boxes().empty());
}

// Runs the same table through the UTF-8 byte form of DecodeAnswer.
TEST_P(DecodeTest, AsUtf8Bytes) {
    const DecodeCase& c = GetParam();
    dvx::test::ScriptedHost host;
    RequestResult result;
    AnswerBytes answer;
    DecodeAnswer(Received(c.raw), nullptr, nullptr, host, result, answer);

    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.errorCode, c.code);
    EXPECT_TRUE(result.message.View().starts_with(c.messageStart)) << dvx::ToUtf8(result.message.View());
    if (c.status == 0 || c.status == 5 || c.status == 6) {
        EXPECT_EQ(answer.View(), dvx::ToUtf8(c.answer));
        // The byte answer carries a zero byte one past Size(), so it can be read as a C string.
        EXPECT_EQ(answer.Data()[answer.Size()], '\0');
    }
}

// Each case name becomes the suffix of its test name.
INSTANTIATE_TEST_SUITE_P(Answers, DecodeTest, ::testing::ValuesIn(DecodeCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeMessages, MismatchNamesBothDigestsAndTheData) {
    const std::string raw = Frame("uncompressed", "x", "0123456789abcdef0123456789ABCDEF", "0", "3", "abc");
    dvx::test::ScriptedHost host;
    RequestResult result;
    dvx::String answer;
    DecodeAnswer(Received(raw), nullptr, nullptr, host, result, answer);
    // Layout of the message: the title, a blank line, the digest computed locally from "abc", the
    // remote digest exactly as sent (mixed case kept), a blank line, then the whole raw frame in
    // parentheses.
    const std::string expected =
        "The locally computed MD5-sum for received un-compressed data does not match the sum sent by the "
        "server.\n\nLocal: " + Md5Hex("abc") + "\nRemote: 0123456789abcdef0123456789ABCDEF\n\nData: (" + raw + ")";
    EXPECT_EQ(result.message.ToUtf8(), expected);
}

TEST(DecodeText, CharacterAcrossInflateChunksIsDecodedWhole) {
    // The euro sign's three bytes straddle the first 20480-byte output chunk.
    for (std::size_t before : {20478u, 20479u}) {
        const std::string text = std::string(before, 'a') + "\xE2\x82\xAC" + std::string(100, 'b');
        dvx::test::ScriptedHost host;
        RequestResult result;
        dvx::String answer;
        DecodeAnswer(Received(FrameCompressed(text)), nullptr, nullptr, host, result, answer);
        ASSERT_EQ(result.status, kRequestSuccess);
        // The euro sign takes one UTF-16 unit, so the length is before + 1 + 100.
        ASSERT_EQ(answer.Length(), before + 1 + 100);
        EXPECT_EQ(answer.View()[before], u'\u20AC');
        EXPECT_EQ(answer.View()[before + 1], u'b');
    }
}

// Any bytes, cut into chunks anywhere, read as the whole read at once.
TEST(DecodeText, ChunkedConversionMatchesWholeConversion) {
    // A fixed seed makes every round repeatable, so the round number in a failure can be
    // reproduced.
    std::mt19937 random(20261213);
    const std::string alphabet[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\x80", "\xC3", "\xE2\x82",
                                    "\xF0\x9F", "\xED\xA0\x80", "\xC0\xAF", "\xF4\x90\x80\x80", "\xFF", "<"};
    for (int round = 0; round < 2000; ++round) {
        std::string bytes;
        // Pieces run from 0 to 40, so an empty input is among the rounds.
        const int pieces = std::uniform_int_distribution<int>(0, 40)(random);
        for (int i = 0; i < pieces; ++i) bytes += alphabet[random() % std::size(alphabet)];

        // The '#' fill sits past the written part, and only the first Written() units are
        // compared.
        std::u16string target(bytes.size() + 1, u'#');
        ZLibXMLProcessor processor(target.data(), target.size());
        std::size_t at = 0;
        while (at < bytes.size()) {
            // Chunks are 1 to 5 bytes long, with the last one clipped to what remains. The third
            // argument is the chunk's offset in the whole input.
            const std::size_t n = std::min<std::size_t>(bytes.size() - at, 1 + random() % 5);
            ASSERT_TRUE(processor.ProcessChunk(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at,
                                               static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(at)));
            at += n;
        }
        ASSERT_TRUE(processor.Finish());
        // The reference is dvx::FromUtf8 over all the bytes at once.
        EXPECT_EQ(target.substr(0, processor.Written()), dvx::FromUtf8(bytes)) << "round " << round;
    }
}

TEST(DecodeText, ProcessorsRefuseToWritePastTheirRoom) {
    char16_t target[4] = {};
    ZLibXMLProcessor processor(target, 4);
    // Eight bytes cannot fit a target of four units, so the chunk is refused.
    EXPECT_FALSE(processor.ProcessChunk(reinterpret_cast<const std::uint8_t*>("abcdefgh"), 8, 0));
    // The byte collector makes room up to its ceiling, never past it.
    AnswerBytes bytes;
    // Starting from room for 2 with a ceiling of 5, the collector grows for "abc". It takes "de"
    // up to exactly 5 without passing the ceiling, and then refuses "f" and sets the flag.
    bytes.Allocate(2);
    ZLibByteProcessor collector(bytes, 5);
    EXPECT_TRUE(collector.ProcessChunk(reinterpret_cast<const std::uint8_t*>("abc"), 3, 0));
    EXPECT_TRUE(collector.ProcessChunk(reinterpret_cast<const std::uint8_t*>("de"), 2, 3));
    EXPECT_FALSE(collector.PassedCeiling());
    EXPECT_FALSE(collector.ProcessChunk(reinterpret_cast<const std::uint8_t*>("f"), 1, 5));
    EXPECT_TRUE(collector.PassedCeiling());
    // The size comes from Written, so the view shows the five bytes that were kept.
    bytes.SetSize(collector.Written());
    EXPECT_EQ(bytes.View(), "abcde");
}

TEST(Header, LengthsReadLeadingDigitsOnly) {
    struct Case {
        const char* field;
        std::uint32_t value;
    } cases[] = {{"12", 12}, {"12abc", 12}, {" 7", 7}, {"abc", 0}, {"-5", 0}, {"99999999999", 0xFFFFFFFFu}};
    for (const Case& c : cases) {
        // The body is 20 bytes of 'z', so the header reads as valid only when the sent length fits
        // in them: "12" does, "99999999999" does not.
        const std::string raw = Frame("compressed", "a", "b", c.field, "1", "") + std::string(20, 'z');
        const auto received = Received(raw);
        TALVOHeader header;
        const bool readable = header.Parse(received.Data(), received.size);
        EXPECT_EQ(header.sentLength, c.value) << c.field;
        EXPECT_EQ(readable, c.value <= 20) << c.field;
    }
}

TEST(Header, ZeroByteEndsTheHeaderText) {
    // The length 23 keeps the embedded zero byte. The header text ends at that zero, which leaves
    // too few fields for Parse to accept.
    const std::string raw = std::string("uncompressed;a;b;1\0;1;x", 23);
    const auto received = Received(raw);
    TALVOHeader header;
    EXPECT_FALSE(header.Parse(received.Data(), received.size));
}

// Records every inflate error and every progress triple. When it is given an event, it sets that
// event at the first report with output, so a cancel lands after the first chunk.
class RecordingInflateSink : public dvx::ZLibEventSink {
public:
    explicit RecordingInflateSink(dvx::Event* cancelAfterFirstChunk = nullptr) : cancel_(cancelAfterFirstChunk) {}
    void OnInflateError(const dvx::String& text) override { errors.push_back(text.ToUtf8()); }
    void OnInflateProgress(std::uint32_t done, std::uint32_t expected, std::uint32_t percent) override {
        progress.push_back({done, expected, percent});
        // The done > 0 test skips the opening {0, 0, 0} report.
        if (cancel_ && done > 0) cancel_->Set();
    }
    std::vector<std::string> errors;
    std::vector<std::array<std::uint32_t, 3>> progress;

private:
    dvx::Event* cancel_;
};

TEST(Inflate, ReportsProgressOncePerChunk) {
    const std::string text(50000, 'q');
    RecordingInflateSink sink;
    dvx::test::ScriptedHost host;
    RequestResult result;
    dvx::String answer;
    DecodeAnswer(Received(FrameCompressed(text)), nullptr, &sink, host, result, answer);
    ASSERT_EQ(result.status, kRequestSuccess);
    // There are 50000 bytes in 20480-byte chunks, and the percent is truncated: 20480 * 100 /
    // 50000 = 40.96 gives 40, and 40960 gives 81.92, so 81.
    const std::vector<std::array<std::uint32_t, 3>> expected = {
        {0, 0, 0}, {20480, 50000, 40}, {40960, 50000, 81}, {50000, 50000, 100}};
    EXPECT_EQ(sink.progress, expected);
    EXPECT_TRUE(sink.errors.empty());
}

TEST(Inflate, DamagedStreamTellsTheSink) {
    RecordingInflateSink sink;
    dvx::test::ScriptedHost host;
    RequestResult result;
    dvx::String answer;
    DecodeAnswer(Received(TruncatedStream()), nullptr, &sink, host, result, answer);
    EXPECT_EQ(result.status, kRequestFailed);
    // A damaged stream ends as kRequestFailed, with exactly one error text passed to the sink.
    EXPECT_EQ(sink.errors, std::vector<std::string>{"inflate() failed!"});
}

TEST(Inflate, RefusesEmptyInputAndZeroLengthWithoutAWord) {
    struct Collector : dvx::ZLibChunkProcessor {
        bool ProcessChunk(const std::uint8_t*, std::uint32_t, std::uint32_t) override { return true; }
    } collector;
    RecordingInflateSink sink;
    bool canceled = true;
    const std::uint8_t byte = 0;
    // A null input and a zero length are both refused before anything reaches the sink, so neither
    // errors nor progress are recorded.
    EXPECT_FALSE(dvx::InflateChunks(nullptr, 1, collector, 10, nullptr, &sink, canceled));
    EXPECT_FALSE(dvx::InflateChunks(&byte, 1, collector, 0, nullptr, &sink, canceled));
    EXPECT_TRUE(sink.errors.empty());
    EXPECT_TRUE(sink.progress.empty());
}

// Both answer forms are tried. With 200000 bytes there are chunks left when the sink sets the
// event after the first one.
TEST(Cancel, DuringInflationEndsCanceled) {
    dvx::Event cancel;
    RecordingInflateSink sink(&cancel);
    dvx::test::ScriptedHost host;
    for (bool utf8 : {false, true}) {
        // The sink set the event in the previous round, so it has to be cleared first.
        cancel.Reset();
        RequestResult result;
        const auto raw = Received(FrameCompressed(std::string(200000, 'c')));
        if (utf8) {
            AnswerBytes answer;
            DecodeAnswer(RawAnswer(raw), &cancel, &sink, host, result, answer);
        } else {
            dvx::String answer;
            DecodeAnswer(raw, &cancel, &sink, host, result, answer);
        }
        EXPECT_EQ(result.status, kRequestCanceled);
        EXPECT_EQ(result.message, u"The operation was canceled.");
    }
}

TEST(Cancel, AlreadySetStopsBeforeDecoding) {
    dvx::Event cancel(true);
    dvx::test::ScriptedHost host;
    // An event set before decoding wins even over the "-2" refusal, and the answer stays empty.
    for (const std::string& raw : {FramePlain("-2"), FrameCompressed("-2")}) {
        RequestResult result;
        dvx::String answer;
        DecodeAnswer(Received(raw), &cancel, nullptr, host, result, answer);
        EXPECT_EQ(result.status, kRequestCanceled);
        EXPECT_TRUE(answer.IsEmpty());
    }
}

// The ceiling bounds what is inflated, whatever length the header claims for it.
TEST(DecodeText, TheCeilingHoldsWhateverTheHeaderClaims) {
    const std::string text(50000, 'w');
    struct Case {
        const char* what;
        std::string claimed;
        std::uint64_t ceiling;
        std::int32_t status;
    } cases[] = {
        {"claimed less, inflates past it", "10", 40000, kRequestInvalidHeader},
        {"claimed the ceiling, inflates past it", "40000", 40000, kRequestInvalidHeader},
        {"claimed less, inflates to it exactly", "10", 50000, kRequestSuccess},
        {"claimed more than the ceiling", "50001", 50000, kRequestInvalidHeader},
    };
    dvx::test::ScriptedHost host;
    for (const Case& c : cases) {
        const std::string raw = CompressedWithLength(text, c.claimed);
        RecordingInflateSink sink;
        RequestResult wide, narrow;
        dvx::String answer;
        AnswerBytes bytes;
        // Each frame is decoded in both forms, with only the text form reporting to the sink.
        DecodeAnswer(Received(raw), nullptr, &sink, host, wide, answer, c.ceiling);
        DecodeAnswer(Received(raw), nullptr, nullptr, host, narrow, bytes, c.ceiling);
        for (const RequestResult* result : {&wide, &narrow}) {
            EXPECT_EQ(result->status, c.status) << c.what;
            if (c.status != kRequestSuccess) {
                EXPECT_EQ(result->message.ToUtf8(), "The server's answer is larger than " + std::to_string(c.ceiling) +
                                                        " bytes, the most this request accepts.")
                    << c.what;
            }
        }
        if (c.status == kRequestSuccess) {
            EXPECT_EQ(answer.View(), dvx::FromUtf8(text)) << c.what;
            EXPECT_TRUE(bytes.View() == text) << c.what;
            // On success, the last progress report reads 100 percent even though the claim was 10.
            EXPECT_EQ(sink.progress.back()[2], 100u) << c.what << ": the progress stops at 100 percent";
        }
    }
}

TEST(AnswerBytesForm, PlainAnswerStaysInTheReceivedBlock) {
    RawAnswer raw = Received(FramePlain("<doc/>"));
    // The block address is taken before raw is moved into DecodeAnswer.
    const std::uint8_t* block = raw.Data();
    dvx::test::ScriptedHost host;
    RequestResult result;
    AnswerBytes answer;
    DecodeAnswer(std::move(raw), nullptr, nullptr, host, result, answer);
    ASSERT_EQ(result.status, kRequestSuccess);
    EXPECT_EQ(answer.View(), "<doc/>");
    // This only bounds the answer's address from below: the plain body is read at or after the
    // start of the received block.
    EXPECT_GE(reinterpret_cast<const std::uint8_t*>(answer.Data()), block);
}

}  // namespace
}  // namespace DorvexMobile
