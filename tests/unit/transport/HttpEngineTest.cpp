// The HTTP engine against a real server on loopback.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <numeric>

#include "LoopbackServer.h"
#include "FixedNetworkPath.h"
#include "Printers.h"
#include "SilentServer.h"
#include "core/Event.h"
#include "core/ResultCodes.h"
#include "transport/HTTPReq.h"
#include "transport/NetworkException.h"

namespace dvx {
namespace {

using test::LoopbackServer;

// Records every notification, in order.
class RecordingReq : public HTTPReq {
public:
    using HTTPReq::HTTPReq;

    void OnClosingConnection() override { Log("closing"); }
    void OnConnectionClosed() override { Log("closed"); }
    void OnConnectedToServer(const String& a) override { Log("connected " + a.ToUtf8()); }
    void OnConnectingToServer(const String& a) override { Log("connecting " + a.ToUtf8()); }
    void OnResolvingName(const String& h) override { Log("resolving " + h.ToUtf8()); }
    void OnNameResolved(const String& a) override { Log("resolved " + a.ToUtf8()); }
    void OnReceivingResponse() override { Log("receiving"); }
    // sent and received add up the byte counts the engine reports, so tests can compare the totals
    // with the body and answer sizes.
    void OnRequestSent(std::uint32_t n) override {
        sent += n;
        Log("sent");
    }
    void OnResponseReceived(std::uint32_t n) override {
        received += n;
        Log("received");
    }
    void OnSendingRequest() override { Log("sending"); }
    void OnUploadBegin(std::uint32_t n) override { Log("upload " + std::to_string(n)); }
    void OnUploadComplete() override { Log("uploaded"); }

    // The log with repeats of the same entry folded into one.
    std::vector<std::string> Folded() const {
        // Only neighbours fold: {"sent","sent","received"} becomes {"sent","received"}, but
        // "a","b","a" keeps all three entries.
        std::vector<std::string> folded;
        for (const auto& e : events) {
            if (folded.empty() || folded.back() != e) folded.push_back(e);
        }
        return folded;
    }

    std::vector<std::string> events;
    std::uint64_t sent = 0;
    std::uint64_t received = 0;

private:
    void Log(std::string e) { events.push_back(std::move(e)); }
};

// One request as the form handler saw it; handlers run on the server thread, so entries are added
// and read under mutex.
struct Seen {
    std::string version, agent, accept, contentType, path, body;
};

class HttpEngine : public ::testing::Test {
protected:
    // Registers three routes that share `answer`. /mobile/index.php records each request in
    // `seen`, /nolength sends the answer in pieces with no length given, and /large collects a
    // body of any size in `streamed`.
    void SetUp() override {
        server.Http().Post("/mobile/index.php", [this](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard lock(mutex);
                seen.push_back({req.version, req.get_header_value("User-Agent"), req.get_header_value("Accept"),
                                req.get_header_value("Content-Type"), req.path, req.body});
            }
            // answer is read here on the server thread, so tests that change it do so before
            // sending the request.
            res.set_content(answer, "text/plain");
        });
        server.Http().Post("/nolength", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider("text/plain", [this](std::size_t offset, httplib::DataSink& sink) {
                // Seven bytes per write: the answer arrives in many small pieces.
                if (offset < answer.size()) {
                    // The 24-byte default answer goes out as writes of 7, 7, 7 and 3 bytes at
                    // offsets 0, 7, 14 and 21.
                    sink.write(answer.data() + offset, std::min<std::size_t>(7, answer.size() - offset));
                } else {
                    sink.done();
                }
                return true;
            });
        });
        // Read as a stream: the library's form parser takes no more than a few kilobytes.
        server.Http().Post("/large", [this](const httplib::Request&, httplib::Response& res,
                                            const httplib::ContentReader& read) {
            // Appends under the same mutex the test takes before comparing streamed.
            read([this](const char* data, std::size_t length) {
                std::lock_guard lock(mutex);
                streamed.append(data, length);
                return true;
            });
            res.set_content(answer, "text/plain");
        });
        server.Start();
    }

    // Returns a copy taken under the lock, so the caller never reads the vector while a handler
    // appends.
    std::vector<Seen> Requests() {
        std::lock_guard lock(mutex);
        return seen;
    }

    // Reads until Read returns 0. piece sets both the buffer and the largest single read, so a
    // small value forces many calls.
    static std::string ReadAll(HTTPReq& req, std::uint32_t piece = 2048) {
        std::string all;
        std::vector<char> buffer(piece);
        while (const std::uint32_t n = req.Read(buffer.data(), piece)) all.append(buffer.data(), n);
        return all;
    }

    LoopbackServer server;
    std::string answer = "uncompressed;answer text";
    std::mutex mutex;
    std::vector<Seen> seen;
    std::string streamed;
};

TEST_F(HttpEngine, PostsTheFormWithTheAgreedHeadAndAnnouncesEveryStep) {
    RecordingReq req;
    ASSERT_TRUE(req.EstablishConnection(u"ignored"));
    ASSERT_TRUE(req.Connect(u"127.0.0.1", static_cast<std::uint16_t>(server.Port()), u"", u""));
    // 56 characters, matching the expected "upload 56". The server must receive exactly this text,
    // so "%41" and "+" pass through neither decoded nor re-encoded.
    const std::u16string body = u"_randomnumber=123&_ca=login&username=%41+b&password=0123";
    ASSERT_TRUE(req.SendRequest(u"/mobile/index.php", body.c_str(), false, nullptr));
    EXPECT_EQ(req.GetContentLength(), answer.size());
    EXPECT_EQ(ReadAll(req), answer);
    EXPECT_EQ(req.GetResponseCode(), 200);
    req.CloseRequest();

    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The engine must speak HTTP/1.0 with user agent "dm", accept anything, and label the body as
    // a URL-encoded form.
    EXPECT_EQ(requests[0].version, "HTTP/1.0");
    EXPECT_EQ(requests[0].agent, "dm");
    EXPECT_EQ(requests[0].accept, "*/*");
    EXPECT_EQ(requests[0].contentType, "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].body, "_randomnumber=123&_ca=login&username=%41+b&password=0123");

    // Each repeated "sent" or "received" collapses into one entry. The order must run from upload
    // start through name resolution, connection, sending, receiving and closing.
    const std::vector<std::string> expected = {
        "upload 56",     "resolving 127.0.0.1", "resolved 127.0.0.1", "connecting 127.0.0.1",
        "connected 127.0.0.1", "sending", "sent", "uploaded", "receiving", "received", "closing", "closed"};
    EXPECT_EQ(req.Folded(), expected);
    // body.size() counts UTF-16 units, so this requires one byte on the wire per ASCII character.
    EXPECT_EQ(req.sent, body.size());
    EXPECT_EQ(req.received, answer.size());
}

// A document held in blocks goes out behind its head byte for byte: pieces of odd sizes make
// the send blocks straddle every block boundary.
TEST_F(HttpEngine, BodyInBlocksArrivesWholeBehindItsHead) {
    RequestBody body;
    std::string expected = "_m=tickets&xml=";
    body.SetHead(expected);
    for (std::size_t i = 0; expected.size() < 3 * 1024 * 1024; ++i) {
        // Sizes run from 1 to 50000 bytes: i=0 gives 1, i=1 gives 7920, i=2 gives 15839. Each
        // piece is one repeated letter, so a shifted or lost piece changes the bytes.
        const std::string piece(1 + (i * 7919) % 50000, static_cast<char>('a' + i % 26));
        if (i % 2 == 0) {
            body.Append(piece);
        } else {
            // Reserves 100 bytes more than it fills, and Commit records only the bytes written.
            char* out = body.Reserve(piece.size() + 100);  // more room than is used
            piece.copy(out, piece.size());
            body.Commit(piece.size());
        }
        expected += piece;
    }
    ASSERT_EQ(body.Size(), expected.size());
    // More than three pieces guarantees that the send has block boundaries to cross.
    ASSERT_GT(body.Pieces().size(), 3u);

    RecordingReq req;
    ASSERT_TRUE(req.Connect(u"127.0.0.1", static_cast<std::uint16_t>(server.Port()), u"", u""));
    ASSERT_TRUE(req.SendRequest(u"/large", std::move(body), false, nullptr));
    EXPECT_EQ(ReadAll(req), answer);
    req.CloseRequest();
    // streamed is filled on the server thread, so it is read under the handler's mutex.
    std::lock_guard lock(mutex);
    // EXPECT_TRUE with == avoids printing two strings of over 3 MiB on failure; only the received
    // size is shown.
    EXPECT_TRUE(streamed == expected) << "a body of " << streamed.size() << " bytes";
    EXPECT_EQ(req.sent, expected.size());
}

TEST_F(HttpEngine, AnswerWithoutLengthArrivesWholeInSmallReads) {
    answer.assign(100000, 'x');
    // Every 13th byte becomes a letter (offset 0 'a', 13 'n', 26 'a'), so a piece out of place
    // changes the text.
    for (std::size_t i = 0; i < answer.size(); i += 13) answer[i] = static_cast<char>('a' + i % 26);
    RecordingReq req;
    ASSERT_TRUE(req.Connect(u"127.0.0.1", static_cast<std::uint16_t>(server.Port()), u"", u""));
    ASSERT_TRUE(req.SendRequest(u"/nolength", u"x=1", false, nullptr));
    // The /nolength route states no length, so the engine reports 0.
    EXPECT_EQ(req.GetContentLength(), 0u);
    EXPECT_EQ(ReadAll(req, 5), answer);
    // Once the answer is used up, even a zero-size read with a null buffer returns 0.
    EXPECT_EQ(req.Read(nullptr, 0), 0u);
}

TEST_F(HttpEngine, LargeAnswerArrivesWholeAcrossPauses) {
    // 3 MiB plus 17 bytes: 1536 full 2048-byte reads, then a last read of 17.
    answer.assign(3 * 1024 * 1024 + 17, 'z');
    RecordingReq req;
    ASSERT_TRUE(req.Connect(u"127.0.0.1", static_cast<std::uint16_t>(server.Port()), u"", u""));
    ASSERT_TRUE(req.SendRequest(u"/mobile/index.php", u"", false, nullptr));
    EXPECT_EQ(ReadAll(req).size(), answer.size());
    EXPECT_EQ(req.received, answer.size());
}

TEST_F(HttpEngine, EmptyBodyStillCompletesTheUpload) {
    RecordingReq req;
    ASSERT_TRUE(req.Connect(u"127.0.0.1", static_cast<std::uint16_t>(server.Port()), u"", u""));
    ASSERT_TRUE(req.SendRequest(u"/mobile/index.php", u"", false, nullptr));
    EXPECT_EQ(ReadAll(req), answer);
    const auto events = req.Folded();
    // An empty body still opens with "upload 0" and reaches "uploaded", and the server sees one
    // request with an empty body.
    EXPECT_EQ(events.front(), "upload 0");
    EXPECT_NE(std::find(events.begin(), events.end(), "uploaded"), events.end());
    ASSERT_EQ(Requests().size(), 1u);
    EXPECT_EQ(Requests()[0].body, "");
}

TEST_F(HttpEngine, ReadGivesNothingBeforeSendingOrAfterClosing) {
    RecordingReq req;
    char buffer[16];
    // Read must return 0 before Connect, after Connect but before SendRequest, and after
    // CloseRequest.
    EXPECT_EQ(req.Read(buffer, sizeof buffer), 0u);
    ASSERT_TRUE(req.Connect(u"127.0.0.1", static_cast<std::uint16_t>(server.Port()), u"", u""));
    EXPECT_EQ(req.Read(buffer, sizeof buffer), 0u);
    ASSERT_TRUE(req.SendRequest(u"/mobile/index.php", u"a=b", false, nullptr));
    req.CloseRequest();
    EXPECT_EQ(req.Read(buffer, sizeof buffer), 0u);
    EXPECT_EQ(req.GetContentLength(), 0u);
}

TEST_F(HttpEngine, CancelBeforeTheFirstBlockSendsNoBody) {
    // The event is created with true. SendRequest is still expected to return true, yet send no
    // body bytes, never reach "uploaded", and leave the server with no recorded request.
    Event cancel(true);
    RecordingReq req;
    ASSERT_TRUE(req.Connect(u"127.0.0.1", static_cast<std::uint16_t>(server.Port()), u"", u""));
    EXPECT_TRUE(req.SendRequest(u"/mobile/index.php", u"a=b", false, &cancel));
    const auto events = req.Folded();
    EXPECT_EQ(std::find(events.begin(), events.end(), "uploaded"), events.end());
    EXPECT_EQ(req.sent, 0u);
    EXPECT_TRUE(Requests().empty());
}

TEST(HttpEngineFailures, RefusedPortThrowsWithLibcurlsText) {
    int port = 0;
    {
        LoopbackServer closed;
        closed.Start();
        port = closed.Port();
    }
    RecordingReq req;
    ASSERT_TRUE(req.Connect(u"127.0.0.1", static_cast<std::uint16_t>(port), u"", u""));
    try {
        req.SendRequest(u"/mobile/index.php", u"a=b", false, nullptr);
        FAIL() << "no exception";
    } catch (const NetworkException& e) {
        EXPECT_TRUE(e.IsTransportError());
        EXPECT_EQ(e.GetCode(), static_cast<std::uint32_t>(CURLE_COULDNT_CONNECT));
        EXPECT_EQ(std::u16string_view(e.GetSource()), u"DVXNetwork");
        EXPECT_EQ(e.GetLine(), 285);
    }
    String text;
    EXPECT_EQ(req.FormatLastError(text), static_cast<std::uint32_t>(CURLE_COULDNT_CONNECT));
    EXPECT_NE(text.ToUtf8().find("127.0.0.1"), std::string::npos) << text.ToUtf8();
}

TEST(HttpEngineFailures, HostTextsThatNameNoHostAreRefusedByConnect) {
    struct Case {
        const char16_t* host;
        bool usable;
    } cases[] = {{u"", false},          {u"127.0.0.1:8080", false}, {u"HTTP:", false}, {u"a b", false},
                 {u"user@host", false}, {u"help.example.com", true}, {u"[::1]", true}, {u"my_host-1", true}};
    for (const Case& c : cases) {
        HTTPReq req;
        EXPECT_EQ(req.Connect(c.host, 80, u"", u""), c.usable) << ToUtf8(c.host);
        String text;
        const std::uint32_t code = req.FormatLastError(text);
        // Only refused hosts are checked for CURLE_URL_MALFORMAT and non-empty text; accepted ones
        // have no error to check.
        if (!c.usable) {
            EXPECT_EQ(code, static_cast<std::uint32_t>(CURLE_URL_MALFORMAT));
            EXPECT_FALSE(text.IsEmpty());
        }
    }
}

TEST(HttpEngineFailures, ExceptionFromANotificationReachesTheCaller) {
    LoopbackServer server;
    server.Http().Post("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/plain"); });
    server.Start();
    struct Throwing : HTTPReq {
        // An exception raised inside a notification must leave SendRequest with its message
        // intact.
        void OnConnectedToServer(const String&) override { Raise("test", 1, u"from the sink", E_FAIL); }
    } req;
    ASSERT_TRUE(req.Connect(u"127.0.0.1", static_cast<std::uint16_t>(server.Port()), u"", u""));
    try {
        req.SendRequest(u"/", u"a", false, nullptr);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(std::u16string_view(e.GetMessage()), u"from the sink");
    }
}

TEST(HttpEngineUpload, CancelDuringSlowUploadStopsAfterTheCurrentBlock) {
    Event cancel;
    std::atomic<std::size_t> serverGot{0};
    LoopbackServer server;
    server.Http().Post("/slow", [&](const httplib::Request&, httplib::Response& res,
                                    const httplib::ContentReader& reader) {
        // Sets cancel on the first chunk the server reads, then slows each chunk by 2 ms so the
        // upload is still running when the cancel is seen.
        reader([&](const char*, std::size_t n) {
            serverGot += n;
            cancel.Set();  // the user gives up while the server is still reading
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return true;
        });
        res.set_content("late", "text/plain");
    });
    server.Start();

    // 8 Mi characters, large enough that a cancel set by the first chunk arrives long before the
    // body is done.
    const std::u16string body(8 * 1024 * 1024, u'a');
    RecordingReq req;
    ASSERT_TRUE(req.Connect(u"127.0.0.1", static_cast<std::uint16_t>(server.Port()), u"", u""));
    EXPECT_TRUE(req.SendRequest(u"/slow", body.c_str(), false, &cancel));
    req.CloseRequest();

    const auto events = req.Folded();
    // The cancelled upload never reports "uploaded", and both the engine and the server must count
    // fewer bytes than the body.
    EXPECT_EQ(std::find(events.begin(), events.end(), "uploaded"), events.end());
    EXPECT_LT(req.sent, body.size());
    EXPECT_LT(serverGot.load(), body.size());
}

// A server that took the request and says nothing must not hold a cancelled sync until the
// stall timeout: the wait ends as a cancel, whether it is for the head or for more of the body.
TEST(HttpEngineCancel, CancelWhileTheServerIsSilentEndsTheWaitAtOnce) {
    test::SilentServer silent;
    Event cancel;
    RecordingReq req;
    ASSERT_TRUE(req.Connect(u"127.0.0.1", silent.Port(), u"", u""));
    const auto start = std::chrono::steady_clock::now();
    {
        test::LateCancel late(cancel);
        // SendRequest must return true rather than throw. The 30-second bound shows the wait did
        // not run to a stall timeout.
        EXPECT_TRUE(req.SendRequest(u"/mobile/index.php", u"a=b", false, &cancel));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    const auto events = req.Folded();
    // "uploaded" must appear, so the cancel ended the wait for the answer rather than the upload.
    EXPECT_NE(std::find(events.begin(), events.end(), "uploaded"), events.end()) << "cancelled before the wait";
    char buffer[16];
    EXPECT_EQ(req.Read(buffer, sizeof buffer), 0u);
    req.CloseRequest();
}

TEST(HttpEngineCancel, CancelWhileTheBodyStallsEndsTheRead) {
    Event stop;
    LoopbackServer server;
    server.Http().Post("/stall", [stop](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(100, "text/plain", [stop](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            // Offset 0 writes "first" out of the 100 promised bytes. Every later call blocks on
            // stop and then returns false, which ends the response.
            if (offset == 0) return sink.write("first", 5);
            stop.WaitFor(std::chrono::seconds(60));  // quiet until the test is over
            return false;
        });
    });
    server.Start();
    // Lets the handler go before the server is stopped, also when an assertion ends the test.
    struct Release {
        Event event;
        ~Release() { event.Set(); }
    } release{stop};

    Event cancel;
    RecordingReq req;
    ASSERT_TRUE(req.Connect(u"127.0.0.1", static_cast<std::uint16_t>(server.Port()), u"", u""));
    ASSERT_TRUE(req.SendRequest(u"/stall", u"a=b", false, &cancel));
    char buffer[16];
    std::string got;
    const auto start = std::chrono::steady_clock::now();
    {
        // The cancel scope covers only the read loop, which must end within 30 seconds with
        // exactly the 5 bytes sent before the stall.
        test::LateCancel late(cancel);
        while (const std::uint32_t n = req.Read(buffer, sizeof buffer)) got.append(buffer, n);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(got, "first");
    req.CloseRequest();
}

struct PathCase {
    std::uint32_t status;
    std::int32_t line;  // 0: connected
    const char16_t* text;
};

class NetworkPathOutcome : public ::testing::TestWithParam<PathCase> {};

TEST_P(NetworkPathOutcome, MapsTheStatusWord) {
    const PathCase& c = GetParam();
    dvx::test::FixedNetworkPath path(c.status);
    HTTPReq req(path);
    // A successful status only has to make EstablishConnection return true.
    if (c.line == 0) {
        EXPECT_TRUE(req.EstablishConnection(u""));
        return;
    }
    try {
        req.EstablishConnection(u"");
        FAIL() << "no exception";
    } catch (const NetworkException&) {
        FAIL() << "a path failure is a plain Exception";
    } catch (const Exception& e) {
        EXPECT_EQ(std::u16string_view(e.GetMessage()), c.text);
        EXPECT_EQ(e.GetLine(), c.line);
        EXPECT_EQ(e.GetCode(), E_FAIL);
        EXPECT_EQ(std::u16string_view(e.GetSource()), u"DVXNetwork");
    }
}

// 0x10, 0x23 and 0x99 are expected to connect. Every other status maps to its own message and
// raising line, always with E_FAIL and source DVXNetwork.
INSTANTIATE_TEST_SUITE_P(
    Statuses, NetworkPathOutcome,
    ::testing::Values(PathCase{0x10, 0, nullptr}, PathCase{0x23, 0, nullptr}, PathCase{0x99, 0, nullptr},
                      PathCase{0x00, 85, u"The status of the requested connection is unknown."},
                      PathCase{0x20, 101, u"The requested connection has been disconnected."},
                      PathCase{0x21, 150, u"The request for a network connection failed."},
                      PathCase{0x22, 158, u"The request to connect was aborted by the user."},
                      PathCase{0x24, 142, u"No path to the destination could be found."},
                      PathCase{0x25, 109, u"A path to the destination exists, but is not presently available."},
                      PathCase{0x40, 166, u"The device is still waiting to connect."},
                      PathCase{0x41, 117, u"Another application is using resources that this connection requires."},
                      PathCase{0x42, 133, u"The device is waiting for a task with a higher priority to connect."},
                      PathCase{0x80, 182, u"The connection is being brought down."},
                      PathCase{0x81, 174, u"The device is aborting the connection attempt."}));

TEST(NetworkPathFailures, ServiceNotReadyAndFailedRequest) {
    dvx::test::FixedNetworkPath notReady(kPathConnected, 0, false);
    HTTPReq first(notReady);
    try {
        first.EstablishConnection(u"");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(std::u16string_view(e.GetMessage()), u"Connection Manager is unavailable.");
        EXPECT_EQ(e.GetLine(), 54);
        EXPECT_EQ(e.GetCode(), E_FAIL);
    }
    // A failed request keeps its own code instead of E_FAIL, and the message ends with the status
    // as eight hex digits, here 0x00000021.
    dvx::test::FixedNetworkPath failing(0x21, 0x80004004u);
    HTTPReq second(failing);
    try {
        second.EstablishConnection(u"");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(std::u16string_view(e.GetMessage()),
                  u"Unable to access the appropriate network connection.\nError: 0x00000021");
        EXPECT_EQ(e.GetLine(), 74);
        EXPECT_EQ(e.GetCode(), 0x80004004u);
    }
}

}  // namespace
}  // namespace dvx
