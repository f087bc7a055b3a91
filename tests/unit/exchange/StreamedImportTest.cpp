#include <zlib.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ExchangeFixture.h"
#include "core/Host.h"
#include "core/MD5.h"
#include "transport/AnswerStream.h"

namespace DorvexMobile::test {
namespace {

std::string Entry(const std::string& value) { return "<entry><![CDATA[" + value + "]]></entry>"; }

std::string Ticket(int id, const std::string& post) {
    std::string xml = "<ticket>";
    for (int i = 0; i < 35; ++i) xml += Entry(i == 0 ? std::to_string(id) : i == 29 ? "staff" : std::to_string(i));
    xml += "<post>";
    for (int i = 0; i < 13; ++i) xml += Entry(i == 0 ? std::to_string(id * 10) : i == 12 ? post : std::to_string(i));
    return xml + "</post></ticket>";
}

// Tickets of several sizes, one holding the closing tag in a post, so that pieces of every size
// cut tags, sections and texts.
std::string TheAnswer() {
    std::string xml = "<kayako><ticketcount><![CDATA[4]]></ticketcount>";
    xml += Ticket(1, "short") + Ticket(2, "a post that mentions </ticket> in its text") +
           Ticket(3, std::string(5000, 'x')) + Ticket(4, "Gr\u00fc\u00dfe \U0001F600");
    return xml + "</kayako>";
}

std::string Md5(const std::string& bytes) {
    dvx::String digest;
    dvx::MD5::Digest(bytes, digest);
    return digest.ToUtf8();
}

struct Framing {
    bool compressed = true;
    std::string inflatedDigest;        // empty: the right one
    long long inflatedLengthDelta = 0;  // added to the true length in the header
    std::size_t cutStreamTo = 0;        // 0: the whole zlib stream
};

RawAnswer Frame(const std::string& text, const Framing& f) {
    std::string body = text;
    if (f.compressed) {
        uLongf size = compressBound(static_cast<uLong>(text.size()));
        body.assign(size, '\0');
        compress2(reinterpret_cast<Bytef*>(body.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
                  static_cast<uLong>(text.size()), Z_BEST_SPEED);
        body.resize(f.cutStreamTo ? f.cutStreamTo : size);
    }
    const std::string inflatedDigest = f.inflatedDigest.empty() ? Md5(text) : f.inflatedDigest;
    const std::string framed = std::string(f.compressed ? "compressed;" : "uncompressed;") + Md5(body) + ";" +
                               inflatedDigest + ";" + std::to_string(body.size()) + ";" +
                               std::to_string(static_cast<long long>(text.size()) + f.inflatedLengthDelta) + ";" + body;
    RawAnswer raw;
    raw.block.assign(framed.begin(), framed.end());
    raw.block.push_back(0);
    raw.size = framed.size();
    return raw;
}

Framing LengthOff(long long delta) {
    Framing framing;
    framing.inflatedLengthDelta = delta;
    return framing;
}

Framing StreamCutTo(std::size_t bytes) {
    Framing framing;
    framing.cutStreamTo = bytes;
    return framing;
}

// The same answer as a large download holds it: in a spool file, with only its head in memory.
RawAnswer Spooled(RawAnswer raw) {
    constexpr std::size_t kHead = 128;  // the header and a little of the body
    RawAnswer spooled;
    spooled.spool = std::make_shared<AnswerSpool>();
    EXPECT_EQ(spooled.spool->Create(""), 0);
    EXPECT_EQ(spooled.spool->Append(raw.Data(), raw.size), 0);
    spooled.block.assign(raw.block.begin(), raw.block.begin() + std::min(kHead, raw.size));
    spooled.block.push_back(0);
    spooled.size = raw.size;
    return spooled;
}

class StreamedImportTest : public ExchangeTest {
protected:
    bool ImportStreamed(RawAnswer raw, std::size_t piece, std::uint64_t ceiling = kNoAnswerCeiling) {
        AnswerStream stream(piece);
        dvx::SilentHost silent;
        RequestResult result;
        stream.Open(std::move(raw), nullptr, nullptr, silent, result, ceiling);
        EXPECT_TRUE(result.Succeeded()) << result.message.ToUtf8();
        XMLMgrLock mgr;
        return mgr->ImportTickets(stream, status, nullptr, nullptr);
    }
    Rows Tables() const {
        Rows rows = Query("SELECT rowid, * FROM tickets ORDER BY rowid");
        for (auto& row : Query("SELECT * FROM ticketposts ORDER BY rowid")) rows.push_back(row);
        return rows;
    }
};

TEST_F(StreamedImportTest, GivesWhatTheWholeTextGivesWhereverThePiecesEnd) {
    const std::string text = TheAnswer();
    {
        XMLMgrLock mgr;
        ASSERT_TRUE(dvx::test::ImportAnswerText(*mgr, text, status)) << status.Describe().ToUtf8();
    }
    const Rows whole = Tables();
    ASSERT_EQ(whole.size(), 8u);
    for (const bool spooled : {false, true}) {
        for (const bool compressed : {true, false}) {
            for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{1000}, SIZE_MAX}) {
                Query("DELETE FROM tickets; DELETE FROM ticketposts");
                Framing framing;
                framing.compressed = compressed;
                RawAnswer raw = Frame(text, framing);
                EXPECT_TRUE(ImportStreamed(spooled ? Spooled(std::move(raw)) : std::move(raw), piece))
                    << status.Describe().ToUtf8();
                EXPECT_EQ(Tables(), whole) << (compressed ? "compressed" : "plain") << ", pieces of " << piece
                                           << (spooled ? ", spooled" : "");
            }
        }
    }
}

// The header's uncompressed length judges nothing: a text shorter or longer than it is imported.
// The digest of the body as sent and zlib's own end of stream prove the text; the ceiling bounds
// what is inflated, whatever the header claims.
TEST_F(StreamedImportTest, TheTextDecidesNotTheLengthItsHeaderClaims) {
    const std::string text = TheAnswer();
    const struct {
        const char* what;
        Framing framing;
        std::uint64_t ceiling;
        const char* failure;  // the start of the detail; null: imported
    } cases[] = {
        {"length claimed 10 bytes more", LengthOff(10), kNoAnswerCeiling, nullptr},
        {"length claimed 10 bytes fewer", LengthOff(-10), kNoAnswerCeiling, nullptr},
        {"length claimed far fewer", LengthOff(64 - static_cast<long long>(text.size())), kNoAnswerCeiling,
         nullptr},
        {"exactly the ceiling", LengthOff(-10), text.size(), nullptr},
        {"zlib stream cut short", StreamCutTo(200), kNoAnswerCeiling,
         "The ticket answer could not be read whole: its compressed data is damaged or cut short."},
        {"past the ceiling while claiming less", LengthOff(-10), text.size() - 1,
         "The ticket answer inflates to more than"},
    };
    for (const auto& c : cases) {
        for (const bool spooled : {false, true}) {
            Query("DELETE FROM tickets; INSERT INTO tickets (ticketid, ticketdisplayid) VALUES (99, 'OLD-99')");
            RawAnswer raw = Frame(text, c.framing);
            const bool imported = ImportStreamed(spooled ? Spooled(std::move(raw)) : std::move(raw), 1000, c.ceiling);
            EXPECT_EQ(imported, c.failure == nullptr) << c.what << ": " << status.Describe().ToUtf8();
            if (c.failure) {
                EXPECT_EQ(status.outcome, kSyncImportFailed) << c.what;
                EXPECT_EQ(status.title, u"An error occurred while decompressing zlib-compressed data.") << c.what;
                EXPECT_EQ(status.detail.ToUtf8().rfind(c.failure, 0), 0u) << c.what << ": " << status.detail.ToUtf8();
                EXPECT_EQ(Column("SELECT ticketdisplayid FROM tickets"), std::vector<std::string>{"OLD-99"}) << c.what;
            } else {
                EXPECT_EQ(Column("SELECT count(*) FROM tickets"), std::vector<std::string>{"4"}) << c.what;
            }
        }
    }
}

// A compressed answer is short by its text, not by its header: the server's refusal claiming a
// long text is still the refusal, and a long text claiming a short length is read whole.
TEST_F(StreamedImportTest, ARefusalIsKnownByItsTextWhateverLengthItClaims) {
    const struct {
        const char* what;
        std::string text;
        long long delta;
        std::int32_t status;
    } cases[] = {
        {"session expired, claiming 100 bytes", "-1", 98, kRequestSessionExpired},
        {"authentication failed, claiming 3 bytes", "-2", 1, kRequestAuthenticationFailed},
        {"an answer claiming 5 bytes", TheAnswer(), 5 - static_cast<long long>(TheAnswer().size()), kRequestSuccess},
    };
    for (const auto& c : cases) {
        for (const bool spooled : {false, true}) {
            RawAnswer raw = Frame(c.text, LengthOff(c.delta));
            AnswerStream stream(7);
            dvx::SilentHost silent;
            RequestResult result;
            stream.Open(spooled ? Spooled(std::move(raw)) : std::move(raw), nullptr, nullptr, silent, result);
            EXPECT_EQ(result.status, c.status) << c.what << ": " << result.message.ToUtf8();
            std::string read;
            while (stream.Read(read, 1000)) {
            }
            EXPECT_EQ(read, c.text) << c.what;
            EXPECT_TRUE(stream.Verified()) << c.what;
        }
    }
}

// A body whose digest does not match is refused before any of it is read, as the decoder does.
TEST_F(StreamedImportTest, ABodyNotMatchingItsDigestIsNeverRead) {
    for (const bool spooled : {false, true}) {
        for (const bool compressed : {true, false}) {
            Framing framing;
            framing.compressed = compressed;
            RawAnswer raw = Frame(TheAnswer(), framing);
            // spoil the digest the decoder checks for this kind of answer
            raw.block[compressed ? std::string("compressed;").size() : std::string("uncompressed;").size() + 33] ^= 1;
            if (spooled) raw = Spooled(std::move(raw));
            AnswerStream stream;
            dvx::SilentHost silent;
            RequestResult result;
            stream.Open(std::move(raw), nullptr, nullptr, silent, result);
            EXPECT_EQ(result.status, kRequestChecksumMismatch) << compressed << spooled;
            std::string text;
            EXPECT_FALSE(stream.Read(text, 1000) && text.size() > 2) << compressed << spooled;
        }
    }
}

}  // namespace
}  // namespace DorvexMobile::test
