// One server command from request text to decoded answer, against a real server on loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <regex>

#include "Frames.h"
#include "HangUpServer.h"
#include "LoopbackServer.h"
#include "Printers.h"
#include "ScriptedHost.h"
#include "SilentServer.h"
#include "TempDir.h"
#include "core/Event.h"
#include "core/Settings.h"
#include "transport/PerformRequest.h"
#include "transport/ServerCommands.h"
#include "transport/ServerSettings.h"

namespace DorvexMobile {
namespace {

using dvx::test::FrameCompressed;
using dvx::test::FramePlain;
using dvx::test::LoopbackServer;
using dvx::test::ScriptedHost;

// Keeps each network callback as a short text in call order, so a test can compare the whole
// sequence or look for one step; progress reports are kept apart as number triples because tests
// check their values exactly.
class RecordingSink : public NetworkEventSink {
public:
    void OnRequestingConnection() override { Log("requesting"); }
    // Stores each report as {total, done, percent} with the percent cast to unsigned, so tests
    // compare it against literals such as {0, 0, 0} or {size, size, 100}.
    void OnProgress(std::uint64_t total, std::uint64_t done, std::int64_t percent) override {
        progress.push_back({total, done, static_cast<std::uint64_t>(percent)});
    }
    void OnUploadStart(std::uint64_t total) override { Log("upload " + std::to_string(total)); }
    void OnUploadEnd() override { Log("uploaded"); }
    void OnResolving(const dvx::String& host) override { Log("resolving " + host.ToUtf8()); }
    void OnConnecting(const dvx::String& info) override { Log("connecting " + info.ToUtf8()); }
    void OnConnected(const dvx::String& info) override { Log("connected " + info.ToUtf8()); }
    void OnResolved(const dvx::String& address) override { Log("resolved " + address.ToUtf8()); }
    void OnSending() override { Log("sending"); }
    void OnBytesSent(std::uint64_t) override { Log("bytes sent"); }
    void OnReceiving() override { Log("receiving"); }
    void OnBytesReceived(std::uint64_t) override { Log("bytes received"); }
    void OnClosing() override { Log("closing"); }
    void OnClosed() override { Log("closed"); }

    // Linear search that is true if any recorded event equals the text exactly; for example
    // "upload 5" does not match "upload 50".
    bool Saw(const std::string& event) const { return std::find(events.begin(), events.end(), event) != events.end(); }

    // Every callback adds an entry and repeats are kept, so a step reported several times appears
    // several times; the exchange test folds adjacent repeats before comparing.
    std::vector<std::string> events;
    // Filled only by OnProgress, so clearing it does not touch the event list.
    std::vector<std::array<std::uint64_t, 3>> progress;

private:
    // Takes the text by value and moves it in, so the temporary strings built by the callbacks are
    // not copied a second time.
    void Log(std::string event) { events.push_back(std::move(event)); }
};

// The reference behaviour of a help-desk endpoint, reduced to what a test needs: it records
// each form body and answers with the bytes it is given, with or without a length, in pieces.
class Endpoint {
public:
    // Registers one handler on two paths and starts the loopback server, so a test can use it as
    // soon as the fixture exists. Tests change the reply only through Answer or AnswerEndlessly.
    Endpoint() {
        // Each request copies the reply text and the endless flag under the mutex and then answers
        // outside the lock. A later Answer call therefore cannot change a reply that is already
        // being sent.
        auto handler = [this](const httplib::Request& req, httplib::Response& res) {
            std::string answer;
            bool endless = false;
            {
                std::lock_guard lock(mutex_);
                // Bodies and targets are kept in arrival order, so a test can compare the exact
                // forms sent by several requests in sequence.
                bodies_.push_back(req.body);
                targets_.push_back(req.target);
                answer = answer_;
                endless = endless_;
            }
            // In the endless mode no length is declared, so only the client can end the exchange,
            // by hanging up or by refusing more data.
            if (endless) {
                // The answer, then filler until the client hangs up.
                res.set_content_provider("text/plain", [answer](std::size_t offset, httplib::DataSink& sink) {
                    // A single 16384-byte filler is built once and shared by every endless reply.
                    static const std::string filler(16384, 'x');
                    // While the offset is still inside the reply, the rest of the reply is
                    // written; after that, each call writes the whole filler. The write result is
                    // returned, so the provider stops once the client is gone.
                    if (offset < answer.size()) return sink.write(answer.data() + offset, answer.size() - offset);
                    return sink.write(filler.data(), filler.size());
                });
                return;
            }
            // With a length, the reply goes out as one body with its size declared, which the
            // client can use for progress and to refuse oversized answers early.
            if (withLength_) {
                res.set_content(answer, "text/plain");
                return;
            }
            // Without a declared length, the body is produced piece by piece, so the client only
            // learns the size when the body ends.
            res.set_content_provider("text/plain", [answer, this](std::size_t offset, httplib::DataSink& sink) {
                // The body ends once the offset reaches the reply's size; for an empty reply this
                // happens on the first call.
                if (offset >= answer.size()) {
                    sink.done();
                    return true;
                }
                // Writes at most piece_ bytes per call, and the offset advances by what was
                // written. For example, with a piece of 3, a 120-byte reply takes 40 calls before
                // done().
                sink.write(answer.data() + offset, std::min(piece_, answer.size() - offset));
                return true;
            });
        };
        // The same handler answers both the plain path and the one under /desk/, so a request
        // built from either URL reaches the same recorded state.
        server_.Http().Post("/mobile/index.php", handler);
        server_.Http().Post("/desk/mobile/index.php", handler);
        server_.Start();
    }

    // Sets the reply for every following request until it is changed again. It also clears the
    // endless flag, so an earlier AnswerEndlessly does not carry over.
    void Answer(std::string raw, bool withLength = true, std::size_t piece = 4096) {
        std::lock_guard lock(mutex_);
        answer_ = std::move(raw);
        withLength_ = withLength;
        piece_ = piece;
        endless_ = false;
    }
    // raw, then bytes without end and without a length.
    void AnswerEndlessly(std::string raw) {
        std::lock_guard lock(mutex_);
        answer_ = std::move(raw);
        endless_ = true;
    }
    // Returns a copy taken under the lock, so the caller can inspect it while the server thread
    // keeps appending.
    std::vector<std::string> Bodies() {
        std::lock_guard lock(mutex_);
        return bodies_;
    }
    std::vector<std::string> Targets() {
        std::lock_guard lock(mutex_);
        return targets_;
    }
    // The fixed query becomes the form body once the request text is split at '?'. For example,
    // the default URL sends the 16-character body "_randomnumber=42", which is why the recorded
    // bodies in the four-command test all begin with it.
    dvx::String Url(const char* path = "/mobile/index.php") const {
        return dvx::String::FromUtf8("http://127.0.0.1:" + std::to_string(server_.Port()) + path + "?_randomnumber=42");
    }
    int Port() const { return server_.Port(); }

private:
    LoopbackServer server_;
    std::mutex mutex_;
    // A framed "ok" by default, so a test that never calls Answer still gets a successful
    // exchange.
    std::string answer_ = FramePlain("ok");
    bool withLength_ = true;
    std::size_t piece_ = 4096;
    bool endless_ = false;
    // Bodies and targets are pushed together in the handler, so entry i of each belongs to the
    // same request.
    std::vector<std::string> bodies_, targets_;
};

// The whole text of a streamed answer, and whether it was read whole and verified.
std::string ReadWhole(AnswerStream& stream, bool& verified) {
    // Read is called with a limit of 1000 until it reports false. Verified is asked only
    // afterwards, once the stream has been drained.
    std::string text;
    while (stream.Read(text, 1000)) {
    }
    verified = stream.Verified();
    return text;
}

// Each test gets a fresh endpoint, scripted host and recording sink. The endpoint is declared
// first, so its server is already started when the test body runs.
class Request : public ::testing::Test {
protected:
    // The ticket download's form, its answer held in a spool file in folder from the first bytes.
    RequestResult PerformSpooled(const dvx::String& request, AnswerStream& stream, const std::filesystem::path& folder) {
        // Spooling with spoolAbove set to 0 sends the answer to a file from its first byte. No
        // cancel event and no sink are passed here, so the sink stays empty for these requests.
        RequestResult result;
        RequestContext context{host};
        context.spoolFolder = dvx::String::FromUtf8(folder.string());
        context.spoolAbove = 0;
        PerformRequest(result, context, request, stream);
        return result;
    }

    // Passes the fixture's sink, so every request made through this helper is recorded. The
    // optional network path lets a test script how the connection is established.
    RequestResult Perform(const dvx::String& request, dvx::String& answer, const dvx::Event* cancel = nullptr,
                          dvx::NetworkPath* path = nullptr) {
        RequestResult result;
        PerformRequest(result, RequestContext{host, cancel, &sink, nullptr, path}, request, answer);
        return result;
    }

    Endpoint endpoint;
    ScriptedHost host;
    RecordingSink sink;
};

// One framed reply and how it is delivered, the status it must decode to, and the text it must
// yield. An empty answer means the text is not compared, which is what the failing cases use.
struct AnswerCase {
    const char* name;
    std::string raw;
    bool withLength;
    std::size_t piece;
    std::int32_t status;
    std::u16string answer;
};

// Covers plain and compressed frames, each with and without a declared length, plus small pieces
// that split the frame header itself. It also covers the two reserved reply values, a damaged
// digest, and bodies that are no frame at all.
std::vector<AnswerCase> AnswerCases() {
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><login><sessionid><![CDATA[s1]]></sessionid></login>";
    const std::u16string xml16 = dvx::FromUtf8(xml);
    std::string wrongDigest = FramePlain(xml);
    // Swaps between 'a' and 'b', so the byte always differs from the original whatever it was.
    wrongDigest[46] = wrongDigest[46] == 'a' ? 'b' : 'a';  // inside the third field
    return {
        {"PlainWithLength", FramePlain(xml), true, 4096, kRequestSuccess, xml16},
        {"CompressedWithLength", FrameCompressed(xml), true, 4096, kRequestSuccess, xml16},
        {"PlainWithoutLength", FramePlain(xml), false, 4096, kRequestSuccess, xml16},
        {"CompressedInSmallPieces", FrameCompressed(xml), false, 3, kRequestSuccess, xml16},
        {"SessionExpired", FramePlain("-1"), true, 4096, kRequestSessionExpired, u"-1"},
        {"AuthenticationFailed", FrameCompressed("-2"), false, 1, kRequestAuthenticationFailed, u"-2"},
        {"BlankBeforeMinusOne", FramePlain(" -1"), true, 4096, kRequestSuccess, u" -1"},
        {"WrongDigest", wrongDigest, true, 4096, kRequestChecksumMismatch, u""},
        {"FourSemicolons", "uncompressed;a;b;1;", true, 4096, kRequestInvalidHeader, u""},
        {"NotAFrameAtAll", "<html>Not Found</html>", true, 4096, kRequestInvalidHeader, u""},
    };
}

// Runs the fixture once per AnswerCase.
class Answers : public Request, public ::testing::WithParamInterface<AnswerCase> {};

// A server that hangs up in the middle of its answer: the user reads what the transport saw,
// as for any broken connection, never that the cut answer was trash.
TEST_F(Request, AConnectionCutDuringTheAnswerReportsTheTransportsOwnError) {
    // 5000 bytes of body, so every cut point in the table lands well inside a real frame.
    const std::string framed = FramePlain(std::string(5000, 'x'));
    // Each case gives HangUpServer a byte count and a reset flag. The header always promises the
    // full framed size, so any count below it leaves the answer short.
    struct Cut {
        const char* name;
        std::size_t sent;
        bool reset;
    } cuts[] = {
        {"before the body", 0, false},    {"inside the frame header", 10, false},
        {"half way", framed.size() / 2, false}, {"one byte short", framed.size() - 1, false},
        {"reset half way", framed.size() / 2, true},
    };
    for (const Cut& c : cuts) {
        // Form 0 reads into text, form 1 into an in-memory stream without a sink, and form 2 into
        // a spool file.
        for (const int form : {0, 1, 2}) {  // text, stream in memory, spooled stream
            // A new server for each pass, so no cut case or form sees a connection left over from
            // the previous one.
            dvx::test::HangUpServer server(
                "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(framed.size()) + "\r\n\r\n", framed,
                c.sent, c.reset);
            const dvx::String url =
                dvx::String::FromUtf8("http://127.0.0.1:" + std::to_string(server.Port()) + "/mobile/index.php?_a=1");
            RequestResult result;
            dvx::String text;
            AnswerStream stream;
            dvx::test::TempDir folder;
            if (form == 2) result = PerformSpooled(url, stream, folder.Path());
            else if (form == 1) PerformRequest(result, RequestContext{host, nullptr, nullptr, nullptr, nullptr}, url, stream);
            else result = Perform(url, text);
            const std::string shown = result.message.ToUtf8();
            // Every cut, in every form, must surface as a connection failure that carries a
            // nonzero transport error code.
            EXPECT_EQ(result.status, kRequestConnectFailed) << c.name << ", form " << form << ": " << shown;
            EXPECT_NE(result.errorCode, 0u) << c.name;
            // The shown text must describe the broken connection and never call the partial answer
            // "trashed".
            EXPECT_EQ(shown.find("trashed"), std::string::npos) << c.name << ": " << shown;
            EXPECT_FALSE(result.message.IsEmpty()) << c.name;
        }
    }
}

// A server error page is no frame; the text says which status the server gave.
TEST_F(Request, AnHttpErrorStatusIsNamedInTheText) {
    const std::string page = "<html>Internal Server Error</html>";
    // The whole page is sent with its full length, so the only thing wrong is the 500 status.
    dvx::test::HangUpServer server(
        "HTTP/1.0 500 Internal Server Error\r\nContent-Length: " + std::to_string(page.size()) + "\r\n\r\n", page,
        page.size(), false);
    dvx::String text;
    const RequestResult result = Perform(
        dvx::String::FromUtf8("http://127.0.0.1:" + std::to_string(server.Port()) + "/mobile/index.php?_a=1"), text);
    // The body is no frame, so the status is the header error, while httpStatus still reports what
    // the server said.
    EXPECT_EQ(result.status, kRequestInvalidHeader);
    EXPECT_EQ(result.httpStatus, 500);
    EXPECT_NE(result.message.ToUtf8().find("The server answered with HTTP status 500."), std::string::npos)
        << result.message.ToUtf8();
}

// Decodes each case three ways: into text, into an in-memory stream, and into a spooled stream.
// All three must reach the same status, and the two stream forms must produce the same message.
TEST_P(Answers, DecodeInBothForms) {
    const AnswerCase& c = GetParam();
    endpoint.Answer(c.raw, c.withLength, c.piece);

    dvx::String text;
    const RequestResult result = Perform(endpoint.Url(), text);
    EXPECT_EQ(result.status, c.status) << result.message.ToUtf8();
    // Host and port come from splitting the request text, not from the connection.
    EXPECT_EQ(result.host, u"127.0.0.1");
    EXPECT_EQ(result.port, endpoint.Port());
    // Counts the framed bytes as they arrived, not the decoded text. For a compressed frame this
    // is the compressed size.
    EXPECT_EQ(result.bytesReceived, c.raw.size());
    if (!c.answer.empty()) {
        EXPECT_EQ(text.View(), c.answer);
    }

    // The ticket download's form, in memory and read from a spool file: the same outcome in the
    // same words.
    RequestResult bytesResult;
    AnswerStream inMemory;
    // Without a spool folder in the context, the answer is held in memory.
    PerformRequest(bytesResult, RequestContext{host, nullptr, nullptr, nullptr, nullptr}, endpoint.Url(), inMemory);
    EXPECT_EQ(bytesResult.status, c.status);
    if (!c.answer.empty()) {
        bool verified = false;
        // Only a stream that is read to its end and reports itself verified counts as a success.
        EXPECT_EQ(ReadWhole(inMemory, verified), dvx::ToUtf8(c.answer));
        EXPECT_TRUE(verified);
    }

    dvx::test::TempDir folder;
    AnswerStream stream;
    const RequestResult streamResult = PerformSpooled(endpoint.Url(), stream, folder.Path());
    EXPECT_EQ(streamResult.status, c.status);
    EXPECT_EQ(streamResult.message, bytesResult.message);
    // The spooled form counts the same wire bytes as the text form.
    EXPECT_EQ(streamResult.bytesReceived, c.raw.size());
    if (!c.answer.empty()) {
        bool verified = false;
        EXPECT_EQ(ReadWhole(stream, verified), dvx::ToUtf8(c.answer));
        EXPECT_TRUE(verified);
    }
}

// Each instance is named after its case, so a failure shows, for example,
// Framed/Answers.DecodeInBothForms/WrongDigest.
INSTANTIATE_TEST_SUITE_P(Framed, Answers, ::testing::ValuesIn(AnswerCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Request, NetworkSinkHearsEveryStepOfTheExchange) {
    dvx::String text;
    // Uses the default reply, so every step of a plain successful exchange takes place.
    ASSERT_EQ(Perform(endpoint.Url(), text).status, kRequestSuccess);
    std::vector<std::string> folded;
    // Adjacent repeats are dropped because steps such as "bytes sent" and "bytes received" can
    // fire once per block; only the order of distinct steps is compared.
    for (const auto& e : sink.events) {
        if (folded.empty() || folded.back() != e) folded.push_back(e);
    }
    // "upload 16" is the length of the default body "_randomnumber=42". Every step through
    // "closed" must appear, and in this exact order.
    const std::vector<std::string> expected = {
        "requesting", "upload 16", "resolving 127.0.0.1", "resolved 127.0.0.1", "connecting 127.0.0.1",
        "connected 127.0.0.1", "sending", "bytes sent", "uploaded", "receiving", "bytes received", "closing", "closed"};
    EXPECT_EQ(folded, expected);
}

TEST_F(Request, DownloadProgressNeedsTheAnswerLength) {
    // 10000 bytes of body, so the answer is large enough for progress to report its length before
    // it is complete.
    const std::string raw = FramePlain(std::string(10000, 'p'));
    endpoint.Answer(raw, true);
    dvx::String text;
    ASSERT_EQ(Perform(endpoint.Url(), text).status, kRequestSuccess);
    ASSERT_GE(sink.progress.size(), 3u);
    // The first report is {0, 0, 0}, sent before anything is known; the second carries the
    // declared length with nothing done yet; the last reports the whole answer at 100.
    EXPECT_EQ(sink.progress[0], (std::array<std::uint64_t, 3>{0, 0, 0}));
    EXPECT_EQ(sink.progress[1], (std::array<std::uint64_t, 3>{raw.size(), 0, 0}));
    EXPECT_EQ(sink.progress.back(), (std::array<std::uint64_t, 3>{raw.size(), raw.size(), 100}));
    EXPECT_EQ(sink.events.front(), "requesting");

    sink.progress.clear();
    // The same reply without a length: no total is ever known, so only the initial {0, 0, 0}
    // report is made.
    endpoint.Answer(raw, false);
    ASSERT_EQ(Perform(endpoint.Url(), text).status, kRequestSuccess);
    EXPECT_EQ(sink.progress, (std::vector<std::array<std::uint64_t, 3>>{{0, 0, 0}}));
}

TEST_F(Request, TwentyMegabyteAnswer) {
    std::string big;
    big.reserve(20 * 1024 * 1024 + 64);
    // Builds at least 20 MiB of repeated elements, each with a two-byte UTF-8 character, so the
    // decoded text also tests the UTF-8 to UTF-16 conversion at scale.
    for (int i = 0; big.size() < 20u * 1024 * 1024; ++i) big += "<post id=\"" + std::to_string(i) + "\">caf\xC3\xA9</post>";
    endpoint.Answer(FrameCompressed(big), true);
    dvx::String text;
    RequestResult result;
    RequestContext context{host};
    // Sets the text form's ceiling exactly at the decoded size, so the answer sits on the boundary
    // and must still succeed.
    context.answerCeiling = big.size();  // more than a command's answer may take
    PerformRequest(result, context, endpoint.Url(), text);
    ASSERT_EQ(result.status, kRequestSuccess);
    EXPECT_EQ(text.View(), dvx::FromUtf8(big));

    AnswerStream stream;
    RequestResult streamResult;
    // The stream form uses the context's default ceiling and must still take the whole answer.
    PerformRequest(streamResult, RequestContext{host}, endpoint.Url(), stream);
    ASSERT_EQ(streamResult.status, kRequestSuccess);
    bool verified = false;
    // EXPECT_TRUE on the comparison, so a failure does not print 20 MiB strings.
    EXPECT_TRUE(ReadWhole(stream, verified) == big);
    EXPECT_TRUE(verified);
}

// The download's bytes past the threshold go to a file no other program can see or open, and
// none is left behind; the text read from it is the server's.
TEST_F(Request, ALargeDownloadIsSpooledToANamelessFile) {
    std::string big;
    // At least 3 MiB of decoded text with varying ids, well above the 64 KiB spool threshold set
    // below.
    for (int i = 0; big.size() < 3u * 1024 * 1024; ++i) big += "<post id=\"" + std::to_string(i * 7919 % 100003) + "\"/>";
    endpoint.Answer(FrameCompressed(big), true);
    dvx::test::TempDir folder;
    AnswerStream stream;
    RequestResult result;
    RequestContext context{host};
    context.spoolFolder = dvx::String::FromUtf8(folder.Path().string());
    context.spoolAbove = 64 * 1024;
    PerformRequest(result, context, endpoint.Url(), stream);
    ASSERT_EQ(result.status, kRequestSuccess) << result.message.ToUtf8();
    // The folder must be empty while the stream still holds the spooled answer, which shows the
    // file never had a visible name in it.
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
    bool verified = false;
    EXPECT_TRUE(ReadWhole(stream, verified) == big);
    EXPECT_TRUE(verified);
    // Clearing the stream releases its spool, and the folder is still empty afterwards.
    stream.Clear();
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

// The download's body is only digested on its way when the caller holds it already (its header
// names it): nothing is spooled, nothing can be read, and a body that changed on the way or came
// cut short fails as the decoder would fail it.
TEST_F(Request, ABodyTheCallerHoldsGoesByUnkept) {
    std::string text;
    // At least 300000 bytes of text, so the body arrives in many 1000-byte pieces.
    for (int i = 0; text.size() < 300000; ++i) text += "<ticket><entry>" + std::to_string(i * 7919 % 100003) + "</entry></ticket>";
    const std::string compressed = FrameCompressed(text), plain = FramePlain(text);
    std::string changed = compressed;
    // XOR with 0x55 always changes the middle byte, whatever its value.
    changed[changed.size() / 2] ^= 0x55;
    std::string cut = compressed;
    // Drops the last 100 bytes while the header still promises the full body.
    cut.resize(cut.size() - 100);
    const auto digestOf = [](const std::string& frame) {
        // "compressed;sent;plain;..." names its body by the digest as sent, a plain one by its text's.
        const std::size_t a = frame.find(';'), b = frame.find(';', a + 1), c = frame.find(';', b + 1);
        return frame.substr(0, a) + ";" + (frame.starts_with("compressed") ? frame.substr(a + 1, b - a - 1) : frame.substr(b + 1, c - b - 1));
    };
    // held is what the bodyHeld callback answers; passedOver is whether the stream must report
    // that the body went by unkept.
    const struct {
        const char* name;
        const std::string& frame;
        bool held;
        std::int32_t status;
        bool passedOver;
    } cases[] = {
        {"compressed, held", compressed, true, kRequestSuccess, true},
        {"plain, held", plain, true, kRequestSuccess, true},
        {"compressed, not held", compressed, false, kRequestSuccess, false},
        {"changed on the way", changed, true, kRequestChecksumMismatch, false},
        {"cut short", cut, true, kRequestInvalidHeader, false},
    };
    for (const auto& c : cases) {
        // Declared length with 1000-byte pieces, so the body is digested as it streams in rather
        // than in one write.
        endpoint.Answer(c.frame, true, 1000);
        dvx::test::TempDir folder;
        std::vector<std::string> asked;
        RequestResult result;
        RequestContext context{host};
        context.spoolFolder = dvx::String::FromUtf8(folder.Path().string());
        context.spoolAbove = 0;
        // Records every digest the request asks about. Each request must ask exactly once, with
        // the digest taken from the frame header.
        context.bodyHeld = [&](const std::string& digest) {
            asked.push_back(digest);
            return c.held;
        };
        AnswerStream stream;
        PerformRequest(result, context, endpoint.Url(), stream);
        EXPECT_EQ(result.status, c.status) << c.name << ": " << result.message.ToUtf8();
        EXPECT_EQ(asked, std::vector<std::string>{digestOf(c.frame)}) << c.name;
        EXPECT_EQ(stream.PassedOver(), c.passedOver) << c.name;
        // Failing cases stop here; their digest and stream contents are not checked.
        if (c.status != kRequestSuccess) continue;
        EXPECT_EQ(stream.BodyDigest(), digestOf(c.frame)) << c.name;
        bool verified = false;
        // A passed-over body reads as empty and is not verified; a kept body reads back as the
        // whole text and is verified.
        EXPECT_EQ(ReadWhole(stream, verified), c.passedOver ? std::string() : text) << c.name;
        EXPECT_EQ(verified, !c.passedOver) << c.name;
    }

    // A server that goes on sending after the body is not read to the ceiling.
    endpoint.AnswerEndlessly(compressed);
    RequestResult result;
    RequestContext context{host};
    // Every body is declared held, so the request can succeed once the body is digested, even
    // though the server keeps sending filler after it.
    context.bodyHeld = [](const std::string&) { return true; };
    AnswerStream stream;
    PerformRequest(result, context, endpoint.Url(), stream);
    EXPECT_EQ(result.status, kRequestSuccess) << result.message.ToUtf8();
    EXPECT_TRUE(stream.PassedOver());
}

// A database folder gone or read-only does not stop a download: its spool goes to the temporary
// folder then.
TEST_F(Request, ASpoolFolderThatCannotTakeTheFileLeavesItToTheTemporaryFolder) {
    const std::string text(10000, 's');
    endpoint.Answer(FramePlain(text), true);
    dvx::test::TempDir folder;
    AnswerStream stream;
    // A subfolder that was never created, so the spool cannot be placed in it and must go
    // elsewhere.
    const RequestResult result = PerformSpooled(endpoint.Url(), stream, folder / "missing");
    ASSERT_EQ(result.status, kRequestSuccess) << result.message.ToUtf8();
    bool verified = false;
    EXPECT_EQ(ReadWhole(stream, verified), text);
    EXPECT_TRUE(verified);
}

// A download that would leave the disk of its spool file with less than the reserve free stops
// there and says so, rather than fill the disk the database is written to.
TEST_F(Request, ASpoolStopsBeforeItEatsTheDisksReserve) {
    const std::string text(200000, 'r');
    endpoint.Answer(FramePlain(text), true);
    dvx::test::TempDir folder;
    // Reads the space available now, so the reserve set below is out of reach from the very first
    // byte.
    const std::uint64_t free = std::filesystem::space(folder.Path()).available;
    AnswerStream stream;
    RequestResult result;
    RequestContext context{host};
    context.spoolFolder = dvx::String::FromUtf8(folder.Path().string());
    context.spoolAbove = 0;
    // Free space plus 1 GiB, so the spool can never satisfy the reserve.
    context.spoolReserve = free + (std::uint64_t{1} << 30);
    PerformRequest(result, context, endpoint.Url(), stream);
    EXPECT_EQ(result.status, kRequestFailed);
    // The text names the exact reserve and the spool folder, so the user sees why the download
    // stopped and where.
    EXPECT_EQ(result.message.ToUtf8(), "The download was stopped to keep " + std::to_string(context.spoolReserve) +
                                           " bytes free in '" + folder.Path().string() + "'.");
    // The stopped download leaves no file behind in the folder.
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));

    // Same context and same stream with the reserve dropped, so the only difference from the
    // failed run is the reserve.
    context.spoolReserve = 0;
    RequestResult unreserved;
    PerformRequest(unreserved, context, endpoint.Url(), stream);
    ASSERT_EQ(unreserved.status, kRequestSuccess) << unreserved.message.ToUtf8();
}

// One over-large or boundary answer with its delivery mode, the expected status, and the most wire
// bytes the request may count.
struct CeilingCase {
    const char* name;
    std::string raw;
    enum { WithLength, WithoutLength, Endless } delivery;
    std::int32_t status;
    std::uint64_t mostReceived;  // bytes held at the end, at most
};

// 64 KiB, the limit named in the expected message below.
constexpr std::uint64_t kSmallCeiling = 65536;

std::vector<CeilingCase> CeilingCases() {
    const std::string big(100000, 'b');
    // A plain answer of exactly the ceiling's size, header included.
    std::string exact = FramePlain(std::string(kSmallCeiling - 90, 'e'));
    // Shrinks the body by that overrun, so the frame lands on the ceiling as long as the header
    // keeps its length; the test then checks raw.size() equals the ceiling.
    exact = FramePlain(std::string(kSmallCeiling - 90 - (exact.size() - kSmallCeiling), 'e'));
    // An endless reply or one without a length may overshoot by up to 2048 bytes before the
    // request notices. A declared length above the ceiling is refused with 0 bytes counted, and a
    // compressed frame that inflates past it never reads more than the ceiling.
    return {
        {"Endless", FramePlain("ok"), CeilingCase::Endless, kRequestInvalidHeader, kSmallCeiling + 2048},
        {"DeclaredLengthAboveIt", FramePlain(big), CeilingCase::WithLength, kRequestInvalidHeader, 0},
        {"LargerWithoutLength", FramePlain(big), CeilingCase::WithoutLength, kRequestInvalidHeader,
         kSmallCeiling + 2048},
        {"InflatesPastIt", FrameCompressed(std::string(1 << 20, 'z')), CeilingCase::WithLength, kRequestInvalidHeader,
         kSmallCeiling},
        {"ExactlyAtIt", exact, CeilingCase::WithoutLength, kRequestSuccess, kSmallCeiling},
    };
}

class Ceilings : public Request, public ::testing::WithParamInterface<CeilingCase> {};

// Whatever the server sends, the request holds no more than its ceiling and says why it stopped.
TEST_P(Ceilings, EndTheRequestWithTheReceivedDataStatus) {
    // The text form and the stream form run with the same context and ceiling, and each must stop
    // for the same reason.
    const CeilingCase& c = GetParam();
    if (c.delivery == CeilingCase::Endless) endpoint.AnswerEndlessly(c.raw);
    else endpoint.Answer(c.raw, c.delivery == CeilingCase::WithLength, 4096);
    RequestContext context{host};
    context.answerCeiling = kSmallCeiling;

    dvx::String text;
    RequestResult result;
    PerformRequest(result, context, endpoint.Url(), text);
    AnswerStream stream;
    RequestResult streamResult;
    PerformRequest(streamResult, context, endpoint.Url(), stream);
    for (const RequestResult* r : {&result, &streamResult}) {
        EXPECT_EQ(r->status, c.status) << r->message.ToUtf8();
        EXPECT_LE(r->bytesReceived, c.mostReceived);
        if (c.status != kRequestSuccess) {
            // The message names the ceiling in bytes, 65536 here.
            EXPECT_EQ(r->message, u"The server's answer is larger than 65536 bytes, the most this request accepts.");
        }
    }
    // Any ceiling failure leaves both the text and the stream empty.
    EXPECT_EQ(text.IsEmpty(), c.status != kRequestSuccess);
    bool verified = false;
    EXPECT_EQ(ReadWhole(stream, verified).empty(), c.status != kRequestSuccess);
    if (c.status == kRequestSuccess) {
        // Only the case framed to exactly the ceiling is expected to succeed.
        EXPECT_EQ(c.raw.size(), kSmallCeiling) << "the boundary itself";
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, Ceilings, ::testing::ValuesIn(CeilingCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Request, TextAnswersStopAtAFewMegabytes) {
    // An endless reply against the default text ceiling.
    endpoint.AnswerEndlessly(FramePlain("ok"));
    dvx::String text;
    const RequestResult result = Perform(endpoint.Url(), text);
    EXPECT_EQ(result.status, kRequestInvalidHeader);
    // 4194304 is 4 × 1024 × 1024, the command answer ceiling the text form uses when none is set.
    EXPECT_EQ(result.message, u"The server's answer is larger than 4194304 bytes, the most this request accepts.");
    EXPECT_GT(result.bytesReceived, kCommandAnswerCeiling);
    // May pass the ceiling by up to 2048 bytes, as in the ceiling cases above.
    EXPECT_LE(result.bytesReceived, kCommandAnswerCeiling + 2048);
}

TEST(AnswerCeiling, TheDownloadTakesAQuarterOfTheAvailableMemory) {
    constexpr std::uint64_t kMiB = 1 << 20;
    // A quarter of 8192 MiB is 2048 MiB.
    EXPECT_EQ(DownloadAnswerCeiling(8192 * kMiB), 2048 * kMiB);
    // With no memory figure, a fixed 256 MiB is used.
    EXPECT_EQ(DownloadAnswerCeiling(0), 256 * kMiB) << "unknown";
    // A quarter of 1 MiB would fall below the command ceiling, so that ceiling is the floor.
    EXPECT_EQ(DownloadAnswerCeiling(1 * kMiB), kCommandAnswerCeiling) << "never less than a command's";
    // A quarter of 64 GiB is 16 GiB, which would not fit the 32-bit lengths, so the result is kept
    // below UINT32_MAX.
    EXPECT_LT(DownloadAnswerCeiling(64 * 1024 * kMiB), std::uint64_t{UINT32_MAX}) << "the lengths are 32-bit";
    // The form without an argument must also respect the command-ceiling floor.
    EXPECT_GE(DownloadAnswerCeiling(), kCommandAnswerCeiling);
}

TEST_F(Request, RefusedPortIsAConnectFailureWithReadableText) {
    int port = 0;
    {
        // A server that is started and then destroyed, leaving its port number with nothing behind
        // it.
        LoopbackServer closed;
        closed.Start();
        port = closed.Port();
    }
    dvx::String text;
    const RequestResult result =
        Perform(dvx::String::FromUtf8("http://127.0.0.1:" + std::to_string(port) + "/mobile/index.php?_randomnumber=1"), text);
    EXPECT_EQ(result.status, kRequestConnectFailed);
    EXPECT_EQ(result.errorCode, 7u);  // libcurl: could not connect
    // The text names the address that refused, and result.port holds the port that was tried.
    EXPECT_NE(result.message.ToUtf8().find("127.0.0.1"), std::string::npos) << result.message.ToUtf8();
    EXPECT_EQ(result.port, port);
}

TEST_F(Request, CancelDuringSlowUploadEndsCanceled) {
    dvx::Event cancel;
    std::atomic<std::size_t> got{0};
    LoopbackServer slow;
    // Sets the cancel event on the first piece it reads and sleeps 2 ms per piece, so the upload
    // is still going when the cancel is seen.
    slow.Http().Post("/mobile/index.php",
                     [&](const httplib::Request&, httplib::Response& res, const httplib::ContentReader& reader) {
                         reader([&](const char*, std::size_t n) {
                             got += n;
                             cancel.Set();
                             std::this_thread::sleep_for(std::chrono::milliseconds(2));
                             return true;
                         });
                         res.set_content(FramePlain("late"), "text/plain");
                     });
    slow.Start();
    // 8 Mi characters of body, far more than can go out before the first piece triggers the
    // cancel.
    dvx::String document(std::u16string(8 * 1024 * 1024, u'x'));
    PrependSendClientData(document, dvx::String::FromUtf8("http://127.0.0.1:" + std::to_string(slow.Port()) +
                                                  "/mobile/index.php?_randomnumber=1"),
                          u"s1");
    dvx::String text;
    const RequestResult result = Perform(document, text, &cancel);
    EXPECT_EQ(result.status, kRequestCanceled);
    EXPECT_EQ(result.message, u"The operation was canceled.");
    // The upload size is the number of characters after the first '?', which is the body length
    // here because the body is plain ASCII.
    EXPECT_TRUE(sink.Saw("upload " + std::to_string(document.Length() - document.Find(u'?') - 1)));
    // The upload never reports that it finished.
    EXPECT_FALSE(sink.Saw("uploaded"));
    // The server received only part of the body.
    EXPECT_LT(got.load(), 8u * 1024 * 1024);
}

// An upload the server may act on once its body is out: the cancel counts only before its last
// block; after it the answer is awaited and read whole. Other requests stop at once.
struct UploadCancelCase {
    const char* name;
    // Copied into context.cancelOnlyWhileSending.
    bool onlyWhileSending;
    std::size_t bodyBytes;
    bool cancelOnFirstPiece;  // else once the server read the whole body
    std::int32_t status;
    bool bodySent;
};

class UploadCancel : public Request, public ::testing::WithParamInterface<UploadCancelCase> {};

TEST_P(UploadCancel, TheCancelCountsOnlyBeforeTheLastBlock) {
    const UploadCancelCase& c = GetParam();
    dvx::Event cancel;
    std::atomic<std::size_t> got{0};
    LoopbackServer server;
    // The handler reads the whole body, sets the cancel, and waits 300 ms before answering, so a
    // cancel is always pending while the answer is awaited.
    server.Http().Post("/mobile/index.php", [&](const httplib::Request&, httplib::Response& res,
                                                const httplib::ContentReader& reader) {
        reader([&](const char*, std::size_t n) {
            got += n;
            if (c.cancelOnFirstPiece) {
                cancel.Set();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            return true;
        });
        // Sets the cancel in every case, including the one that already set it on the first piece.
        cancel.Set();  // the user gives up while the answer is awaited
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        res.set_content(FramePlain("verdicts"), "text/plain");
    });
    server.Start();
    dvx::String request(std::u16string(c.bodyBytes, u'x'));
    PrependSendClientData(request, dvx::String::FromUtf8("http://127.0.0.1:" + std::to_string(server.Port()) +
                                                         "/mobile/index.php?_randomnumber=1"),
                          u"s1");
    // The sink is passed along with the cancel, as for any request made through Perform.
    RequestContext context{host, &cancel, &sink};
    context.cancelOnlyWhileSending = c.onlyWhileSending;
    RequestResult result;
    dvx::String answer;
    PerformRequest(result, context, request, answer);
    EXPECT_EQ(result.status, c.status) << result.message.ToUtf8();
    EXPECT_EQ(result.bodySent, c.bodySent);
    // A canceled request leaves the answer empty; a completed upload gets "verdicts".
    EXPECT_EQ(answer.ToUtf8(), c.status == kRequestSuccess ? "verdicts" : "");
}

// A small upload with the flag set ignores the late cancel and succeeds. The same upload without
// the flag is canceled even though its body was sent. A large upload canceled on its first piece
// ends canceled with its body not sent.
INSTANTIATE_TEST_SUITE_P(
    Cases, UploadCancel,
    ::testing::Values(UploadCancelCase{"UploadOut", true, 10000, false, kRequestSuccess, true},
                      UploadCancelCase{"OtherRequestOut", false, 10000, false, kRequestCanceled, true},
                      UploadCancelCase{"UploadStillGoing", true, 8 * 1024 * 1024, true, kRequestCanceled, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Request, CancelWhileTheServerIsSilentEndsCanceled) {
    dvx::test::SilentServer silent;
    dvx::Event cancel;
    dvx::String text;
    RequestResult result;
    // Timed so the test can show the cancel ended the wait well within 30 seconds.
    const auto start = std::chrono::steady_clock::now();
    {
        // The scope ties LateCancel's lifetime to the request and ends it before the checks run.
        dvx::test::LateCancel late(cancel);
        result = Perform(dvx::String::FromUtf8("http://127.0.0.1:" + std::to_string(silent.Port()) +
                                               "/mobile/index.php?_randomnumber=1"),
                         text, &cancel);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(result.status, kRequestCanceled);
    // Error code 0 shows the request ended by the cancel, not by a transport error.
    EXPECT_EQ(result.errorCode, 0u);
    EXPECT_EQ(result.message, u"The operation was canceled.");
    EXPECT_TRUE(text.IsEmpty());
}

// Fails a given number of times, then connects.
class FlakyPath : public dvx::NetworkPath {
public:
    explicit FlakyPath(int failures) : failures_(failures) {}
    bool WaitUntilReady(std::uint32_t) override { return true; }
    std::uint32_t Establish(std::uint32_t, std::uint32_t& status) override {
        status = failures_-- > 0 ? dvx::kPathWaitingForPath : dvx::kPathConnected;
        return 0;
    }
    void Release(bool) noexcept override {}

private:
    int failures_;
};

TEST_F(Request, MissingNetworkPathOffersRetryAndCancel) {
    // Two failures answered by two queued Retry answers, so the third attempt connects and the
    // request succeeds.
    FlakyPath path(2);
    host.QueueAnswer(dvx::MessageAnswer::Retry);
    host.QueueAnswer(dvx::MessageAnswer::Retry);
    dvx::String text;
    EXPECT_EQ(Perform(endpoint.Url(), text, nullptr, &path).status, kRequestSuccess);
    const auto boxes = host.Boxes();
    // One message box per failure; each offers Retry and Cancel with an exclamation icon.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].title, u"Alert");
    EXPECT_EQ(boxes[0].text, u"A path to the destination exists, but is not presently available.");
    EXPECT_EQ(boxes[0].buttons, dvx::MessageButtons::RetryCancel);
    EXPECT_EQ(boxes[0].icon, dvx::MessageIcon::Exclamation);

    // Fails far more often than there are queued answers, so the single Cancel ends the request.
    FlakyPath down(1000);
    host.QueueAnswer(dvx::MessageAnswer::Cancel);
    const RequestResult result = Perform(endpoint.Url(), text, nullptr, &down);
    EXPECT_EQ(result.status, kRequestCanceled);
    // The endpoint still holds only the body from the first request, so the canceled attempt sent
    // nothing.
    EXPECT_EQ(endpoint.Bodies().size(), 1u);  // nothing was sent the second time
}

TEST_F(Request, FourCommandsSendExactlyTheseForms) {
    const dvx::String endpointUrl = endpoint.Url();
    dvx::String user;
    // The name mixes a non-ASCII letter, a space, an ampersand and an equals sign, so the encoding
    // can be checked against exact bytes.
    ASSERT_TRUE(EncodeUserName(u"J\u00F6 & Co=1", user));
    const dvx::String digest = u"5f933566e6a228758725650790720349";

    dvx::String push = u"%3Cpush%3E%3C%2Fpush%3E";
    PrependSendClientData(push, endpointUrl, u"sess42");
    dvx::String fetch = u"%3Cfetch%2F%3E";
    PrependSynchronizeTickets(fetch, endpointUrl, u"sess42");
    // Log-in, push, fetch and log-out, performed in this order, which is the order the endpoint
    // records them.
    const dvx::String requests[] = {LogInRequest(endpointUrl, user, digest), push, fetch,
                                    LogOutRequest(endpointUrl, user, digest, u"sess42")};
    for (const dvx::String& request : requests) {
        dvx::String text;
        ASSERT_EQ(Perform(request, text).status, kRequestSuccess);
    }

    // The expected wire form of the encoded user name.
    const std::string encoded = "%4A%C3%B6+%26+%43%6F%3D%31";
    // Each body begins with the "_randomnumber=42" query from the endpoint URL, followed by the
    // command's own fields.
    const std::vector<std::string> expected = {
        "_randomnumber=42&_ca=login&username=" + encoded + "&password=5f933566e6a228758725650790720349",
        "_randomnumber=42&_m=tickets&_a=mobilepush&sessionid=sess42&xml=%3Cpush%3E%3C%2Fpush%3E",
        "_randomnumber=42&_m=tickets&_a=syncfetch&sessionid=sess42&xml=%3Cfetch%2F%3E",
        "_randomnumber=42&_ca=logout&username=" + encoded +
            "&password=5f933566e6a228758725650790720349&sessionid=sess42",
    };
    EXPECT_EQ(endpoint.Bodies(), expected);
    // The query never appears in the target; it travels only as the form body.
    for (const std::string& target : endpoint.Targets()) EXPECT_EQ(target, "/mobile/index.php");
}

TEST_F(Request, UnusableUrlsFailToConnect) {
    const std::string port = std::to_string(endpoint.Port());
    // A capitalised scheme is not recognised, as the split test shows ("HTTPS:" becomes the host).
    // 99999 is beyond any port, a trailing "x" spoils the port, and text with no slash has no
    // host.
    const std::string cases[] = {
        "HTTP://127.0.0.1:" + port + "/mobile/index.php?_randomnumber=1",  // scheme in capitals
        "http://127.0.0.1:99999/mobile/index.php?_randomnumber=1",        // no such port
        "http://127.0.0.1:" + port + "x/mobile/index.php?_randomnumber=1",
        "127.0.0.1",  // no slash: no host at all
    };
    for (const std::string& url : cases) {
        dvx::String text;
        const RequestResult result = Perform(dvx::String::FromUtf8(url), text);
        EXPECT_EQ(result.status, kRequestConnectFailed) << url;
        EXPECT_FALSE(result.message.IsEmpty()) << url;
    }
    // None of these requests reached the endpoint.
    EXPECT_TRUE(endpoint.Bodies().empty());
}

TEST(RequestText, SplitsIntoHostPortPathAndBody) {
    struct Case {
        const char16_t* text;
        bool secure;
        const char16_t* host;
        std::uint16_t port;
        const char16_t* path;
        const char16_t* body;
    } cases[] = {
        {u"https://desk.example.com/support/mobile/index.php?_randomnumber=1&_ca=login", true, u"desk.example.com",
         443, u"/support/mobile/index.php", u"_randomnumber=1&_ca=login"},
        {u"http://h/mobile/index.php?a=b?c", false, u"h", 80, u"/mobile/index.php", u"a=b?c"},
        {u"http://h:8080/m?x", false, u"h", 8080, u"/m", u"x"},
        {u"http://[::1]:81/m?x", false, u"[::1]", 81, u"/m", u"x"},
        {u"http://[::1]/m?x", false, u"[::1]", 80, u"/m", u"x"},
        {u"http://h:0/m?x", false, u"h:0", 80, u"/m", u"x"},
        {u"HTTPS://h/m?x", false, u"HTTPS:", 80, u"//h/m", u"x"},
        {u"http://h\\m?x", false, u"h", 80, u"\\m", u"x"},
        {u"http://h/m", false, u"h", 80, u"", u""},
        {u"http://h", false, u"", 80, u"", u""},
    };
    for (const Case& c : cases) {
        const RequestTarget t = SplitRequestText(c.text);
        const std::string label = dvx::ToUtf8(c.text);
        EXPECT_EQ(t.secure, c.secure) << label;
        EXPECT_EQ(t.host, c.host) << label;
        EXPECT_EQ(t.port, c.port) << label;
        EXPECT_EQ(t.path, c.path) << label;
        EXPECT_EQ(t.body, c.body) << label;
    }
}

TEST(ServerUrl, BecomesTheEndpointWithAFreshNumber) {
    struct Case {
        const char16_t* typed;
        const char* endpoint;
    } cases[] = {
        {u"http://desk", "http://desk/mobile/index.php"},
        {u"http://desk/x/", "http://desk/x/mobile/index.php"},
        {u"http://desk/x\\", "http://desk/x\\\\mobile/index.php"},
        {u"https://desk/support", "https://desk/support/mobile/index.php"},
        {u"http://desk/mobile/index.php", "http://desk/mobile/index.php"},
        {u"mobile/index.php", "mobile/index.php"},
        {u"", "/mobile/index.php"},
    };
    for (const Case& c : cases) {
        dvx::String url = c.typed;
        NormalizeServerUrl(url);
        // Every result must end in "?_randomnumber=" followed by 4 to 20 digits.
        EXPECT_TRUE(std::regex_match(url.ToUtf8(), std::regex(std::string(c.endpoint) + "\\?_randomnumber=[0-9]{4,20}")))
            << url.ToUtf8();
    }
}

TEST(ServerSettingsTest, ReadsAllThreeOrSaysWhatIsMissing) {
    // The isolated profile keeps these settings writes away from any real ones.
    dvx::test::IsolatedProfile profile;
    ScriptedHost host;
    dvx::String url, user, password;
    // With nothing stored, the call fails and shows one box.
    EXPECT_FALSE(ReadServerSettings(url, user, password, host));
    ASSERT_EQ(host.Boxes().size(), 1u);
    EXPECT_EQ(host.Boxes()[0].title, u"Alert");
    EXPECT_EQ(host.Boxes()[0].text,
              u"One or more parameters needed to connect to the server are missing. Please verify that you have "
              u"entered your URL, User Name, and Password.");
    EXPECT_EQ(host.Boxes()[0].icon, dvx::MessageIcon::Exclamation);

    ASSERT_TRUE(dvx::Settings::WriteString(dvx::Settings::kServerUrl, u"http://desk/support"));
    ASSERT_TRUE(dvx::Settings::WriteString(dvx::Settings::kUserName, u"anna"));
    // With URL and user stored but no password digest, the call fails again and shows a second
    // box.
    EXPECT_FALSE(ReadServerSettings(url, user, password, host));
    ASSERT_TRUE(dvx::Settings::WriteString(dvx::Settings::kPasswordDigest, u"0123456789abcdef0123456789abcdef"));
    // Once all three values are stored, the call succeeds, the URL is normalised with a fresh
    // number, and no further box appears, leaving the total at 2.
    ASSERT_TRUE(ReadServerSettings(url, user, password, host));
    EXPECT_TRUE(url.View().starts_with(u"http://desk/support/mobile/index.php?_randomnumber="));
    EXPECT_EQ(user, u"anna");
    EXPECT_EQ(password, u"0123456789abcdef0123456789abcdef");
    EXPECT_EQ(host.Boxes().size(), 2u);
}

}  // namespace
}  // namespace DorvexMobile
