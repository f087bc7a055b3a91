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
    bool ImportStreamed(RawAnswer raw, std::size_t piece) {
        AnswerStream stream(piece);
        dvx::SilentHost silent;
        RequestResult result;
        stream.Open(std::move(raw), nullptr, nullptr, silent, result);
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
        ASSERT_TRUE(mgr->ImportTickets(std::string_view(text), status, nullptr, nullptr));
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

TEST_F(StreamedImportTest, ATextThatIsNotWhatTheHeaderSaidCommitsNothing) {
    const std::string text = TheAnswer();
    Framing longer, shorter, cut;
    longer.inflatedLengthDelta = 1;
    shorter.inflatedLengthDelta = -1;
    cut.cutStreamTo = 200;
    const struct {
        const char* what;
        Framing framing;
    } cases[] = {{"length claimed longer", longer},
                 {"length claimed shorter", shorter},
                 {"zlib stream cut short", cut}};
    for (const auto& c : cases) {
        for (const bool spooled : {false, true}) {
            Query("DELETE FROM tickets; INSERT INTO tickets (ticketid, ticketdisplayid) VALUES (99, 'OLD-99')");
            RawAnswer raw = Frame(text, c.framing);
            EXPECT_FALSE(ImportStreamed(spooled ? Spooled(std::move(raw)) : std::move(raw), 1000)) << c.what;
            EXPECT_EQ(status.outcome, kSyncImportFailed) << c.what;
            EXPECT_EQ(Column("SELECT ticketdisplayid FROM tickets"), std::vector<std::string>{"OLD-99"}) << c.what;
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
