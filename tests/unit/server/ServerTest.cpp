// The server over real HTTP(S) on loopback, driven like the device drives it.
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <pugixml.hpp>

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>
#include <cstdlib>
#include <thread>

#include "ServerTestSupport.h"
#include "TempDir.h"
#include "server/Codec.h"
#include "server/HelpDeskServer.h"
#include "server/Seed.h"

namespace dvx::server {
namespace {

using test::BodyOf;
using test::FormEncode;
using test::Post;

// Reads only the first CDATA child; plain text and any later CDATA sections are ignored, so values
// that may be split need Text.
std::string Cdata(const pugi::xml_node& node) {
    for (pugi::xml_node c : node.children()) {
        if (c.type() == pugi::node_cdata) return c.value();
    }
    return "";
}

// The element's whole text: a "]]>" in it is split across adjacent CDATA sections.
std::string Text(const pugi::xml_node& node) {
    // Joins CDATA and plain text children in order, so "<![CDATA[a]]]]><![CDATA[>b]]>" reads back
    // as "a]]>b".
    std::string text;
    for (pugi::xml_node c : node.children()) {
        if (c.type() == pugi::node_cdata || c.type() == pugi::node_pcdata) text += c.value();
    }
    return text;
}

// Encoded markup, the way the device writes its documents straight into the form field, a "]]>"
// in a value split across two CDATA sections.
std::string Open(const std::string& name) { return "%3C" + name + "%3E"; }
std::string Close(const std::string& name) { return "%3C%2F" + name + "%3E"; }
std::string Element(const std::string& name, const std::string& value) {
    std::string split;
    size_t pos = 0;
    // Each "]]>" is cut after its "]]". For "a]]>b": end is 1, so "a]]" plus "]]><![CDATA[" is
    // added, and pos = end + 2 = 3 resumes at ">", giving sections "a]]" and ">b".
    for (size_t end; (end = value.find("]]>", pos)) != std::string::npos; pos = end + 2) {
        split += value.substr(pos, end + 2 - pos) + "]]><![CDATA[";
    }
    split += value.substr(pos);
    // The markup is percent-encoded by hand and the value by FormEncode, so the whole element can
    // go straight into the xml form field.
    return Open(name) + "%3C!%5BCDATA%5B" + FormEncode(split) + "%5D%5D%3E" + Close(name);
}

template <typename Condition>
bool WaitFor(Condition condition, std::chrono::seconds limit = std::chrono::seconds(10)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class ServerHttp : public ::testing::Test {
protected:
    // A seeded server is started for each test. The endpoint has a support/ prefix and a query
    // string, and the commands themselves travel in the POST body.
    void SetUp() override {
        server.SeedDemo();
        server.Start();
        endpoint = server.Url() + "support/mobile/index.php?_randomnumber=1";
    }

    // Returns the body still framed; callers that want only the payload pass it through BodyOf.
    std::string Raw(const std::string& body) { return Post(endpoint, body).body; }

    // Logs in as the demo member and returns the sessionid CDATA, or "" if the answer has none.
    std::string Login() {
        std::string answer = BodyOf(Raw(test::LoginBody(kDemoUser, kDemoPassword)));
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_string(answer.c_str())) << answer;
        return Cdata(doc.document_element().child("sessionid"));
    }

    std::string Push(const std::string& session, const std::string& encodedChanges) {
        return BodyOf(Raw("_randomnumber=1&_m=tickets&_a=mobilepush&sessionid=" + session + "&xml=" + Open("mobile") +
                          encodedChanges + Close("mobile")));
    }

    // Asks for attachments up to maxsize and, when wantAttachmentsOf is non-zero, for those of
    // that one ticket. Returns the framed answer, so tests can inspect the frame.
    std::string Fetch(const std::string& session, int wantAttachmentsOf = 0) {
        std::string xml = Open("mobile") + Open("options") + Open("attachments") + Element("maxsize", "500000");
        if (wantAttachmentsOf) xml += Open("ticket") + Element("ticketid", std::to_string(wantAttachmentsOf)) + Close("ticket");
        xml += Close("attachments") + Close("options") + Close("mobile");
        return Raw("_randomnumber=1&_m=tickets&_a=syncfetch&sessionid=" + session + "&xml=" + xml);
    }

    // The password goes as its MD5 hex digest; the refusals test below shows a clear-text password
    // is refused at login.
    std::string Logout(const std::string& session) {
        return BodyOf(Raw("_randomnumber=1&_ca=logout&username=demo&password=" + Md5Hex(kDemoPassword) +
                          "&sessionid=" + session));
    }

    // WithDesk runs the callback against the server's desk; the id is copied out through the
    // capture.
    int MyTicket() {
        int id = 0;
        server.WithDesk([&](Desk& d) { id = d.TicketsFor(1).front()->ticketid; });
        return id;
    }

    HelpDeskServer server;
    std::string endpoint;
};

TEST_F(ServerHttp, SynchronisationRoundTrip) {
    std::string session = Login();
    // A session id is 32 characters long.
    ASSERT_EQ(session.size(), 32u);
    int id = MyTicket();

    std::string before = BodyOf(Fetch(session));
    EXPECT_EQ(before.find("Hi there, it's done"), std::string::npos);

    std::string verdicts = Push(session, Open("reply") + Element("ticketid", std::to_string(id)) +
                                             Element("contents", "Hi there, it's done") + Close("reply"));
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(verdicts.c_str())) << verdicts;
    EXPECT_EQ(Cdata(doc.document_element().child("successes")), "1");
    EXPECT_EQ(Cdata(doc.document_element().child("success").child("type")), "reply");

    // The next download carries the reply: nothing is served from before the change.
    std::string after = BodyOf(Fetch(session));
    EXPECT_NE(after.find("Hi there, it's done"), std::string::npos);

    Logout(session);
    // The fetch after logout is refused with "-1" but still counted, which makes three fetches in
    // all.
    EXPECT_EQ(BodyOf(Fetch(session)), "-1");
    EXPECT_EQ(server.RequestCount("login"), 1);
    EXPECT_EQ(server.RequestCount("fetch"), 3);
}

TEST_F(ServerHttp, LargeUploadIsTakenWhole) {
    std::string session = Login();
    int id = MyTicket();
    std::string file;
    // i * 31 + i / 256 cut to a char varies the bytes across the file. 50000 bytes make four
    // blocks of 10240 and one of 9040.
    for (int i = 0; i < 50000; ++i) file += static_cast<char>(i * 31 + i / 256);
    // Base64 blocks of 10240 bytes each ended by ";", as the device writes them.
    std::string contents;
    for (size_t pos = 0; pos < file.size(); pos += 10240) contents += Base64Encode(file.substr(pos, 10240)) + ";";
    std::string verdicts = Push(session, Open("reply") + Element("ticketid", std::to_string(id)) +
                                             Element("contents", "log attached") + Open("attachment") +
                                             Element("filename", "trace.bin") + Element("contents", contents) +
                                             Element("md5", Md5Hex(file)) + Close("attachment") + Close("reply"));
    // The raw text is searched because the count arrives wrapped in a CDATA section.
    EXPECT_NE(verdicts.find("<successes><![CDATA[1]]>"), std::string::npos) << verdicts;
    server.WithDesk([&](Desk& d) {
        const Ticket& t = *d.FindTicket(id);
        ASSERT_FALSE(t.attachments.empty());
        EXPECT_EQ(t.attachments.back().filename, "trace.bin");
        EXPECT_EQ(t.attachments.back().data, file);
    });
}

// The two ways an upload's answer is lost after the desk took it: cut half-way, or never sent.
// The reply is on the desk before the client's wait ends, and only once.
TEST_F(ServerHttp, AnUploadIsAppliedAndThenItsAnswerLost) {
    const std::string session = Login();
    const int id = MyTicket();
    // Counts the ticket's posts whose contents are exactly text, to show a reply is stored once,
    // not zero or two times.
    const auto postsSaying = [&](const std::string& text) {
        int count = 0;
        server.WithDesk([&](Desk& d) {
            for (const auto& post : d.FindTicket(id)->posts) count += post.contents == text ? 1 : 0;
        });
        return count;
    };
    struct Case {
        const char* plan;
        std::chrono::seconds leastWait;
    } cases[] = {{"drop@push*1", std::chrono::seconds(0)}, {"stall=2@push*1", std::chrono::seconds(2)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plan);
        // A separate text for each plan lets postsSaying tell the two uploads apart.
        const std::string text = std::string("sent under ") + c.plan;
        server.SetFaults(FaultPlan::Parse(c.plan));
        std::atomic<bool> answered{false};
        test::HttpAnswer answer;
        const auto started = std::chrono::steady_clock::now();
        // The upload runs on its own thread, so the test can watch the desk while the answer is
        // still pending.
        std::thread client([&] {
            answer = Post(endpoint, "_randomnumber=1&_m=tickets&_a=mobilepush&sessionid=" + session + "&xml=" +
                                        Open("mobile") + Open("reply") + Element("ticketid", std::to_string(id)) +
                                        Element("contents", text) + Close("reply") + Close("mobile"));
            answered = true;
        });
        EXPECT_TRUE(WaitFor([&] { return postsSaying(text) == 1; }));
        if (c.leastWait.count() > 0) {
            // For the stall, the post is already on the desk while the client still waits, so the
            // change is applied before any answer goes out.
            EXPECT_FALSE(answered) << "the reply was applied while the answer waits";
        }
        client.join();
        EXPECT_GE(std::chrono::steady_clock::now() - started, c.leastWait);
        EXPECT_NE(answer.curlCode, 0) << "the client sees the connection end without the whole answer";
        const auto frame = test::SplitFrame(answer.body);
        // Whatever arrived is either no frame at all or a frame whose payload is shorter than the
        // length in its header.
        EXPECT_TRUE(!frame || frame->payload.size() < frame->sentLength);
        // Even with the answer lost, the reply is on the desk exactly once.
        EXPECT_EQ(postsSaying(text), 1);
    }
    // Spent: the next upload is answered.
    const std::string verdicts = Push(session, Open("reply") + Element("ticketid", std::to_string(id)) +
                                                   Element("contents", "answered") + Close("reply"));
    EXPECT_NE(verdicts.find("<successes><![CDATA[1]]>"), std::string::npos) << verdicts;
}

TEST_F(ServerHttp, StopEndsAStalledAnswer) {
    std::string session = Login();
    // stall=100 has no count, so every fetch would stall; Stop has to cut it short well inside
    // those 100 seconds.
    server.SetFaults(FaultPlan::Parse("stall=100@fetch"));
    test::HttpAnswer answer;
    std::thread client([&] { answer = Post(endpoint, "_m=tickets&_a=syncfetch&sessionid=" + session + "&xml="); });
    // RequestCount reaching 1 shows the server has taken the fetch, so Stop comes after the
    // request began and not before it arrived.
    ASSERT_TRUE(WaitFor([&] { return server.RequestCount("fetch") == 1; }));
    const auto stopping = std::chrono::steady_clock::now();
    server.Stop();
    client.join();
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(10));
    EXPECT_NE(answer.curlCode, 0);
}

TEST_F(ServerHttp, RefusalsAreFramedMinusOneAndMinusTwo) {
    std::string session = Login();
    // Failed credentials answer "-2" and a missing or unknown session answers "-1". Each comes in
    // an uncompressed frame whose plain digest is the MD5 of that text.
    struct Case {
        const char* what;
        std::string body;
        const char* answer;
    } cases[] = {
        {"wrong password", test::LoginBody(kDemoUser, "guess"), "-2"},
        {"unknown user", test::LoginBody("nobody", kDemoPassword), "-2"},
        {"password sent in clear", "_ca=login&username=demo&password=demo", "-2"},
        {"unknown session", "_m=tickets&_a=mobilepush&sessionid=0123&xml=" + Open("mobile") + Close("mobile"), "-1"},
        {"no session", "_m=tickets&_a=syncfetch&xml=", "-1"},
    };
    for (const Case& c : cases) {
        std::string raw = Raw(c.body);
        auto frame = test::SplitFrame(raw);
        ASSERT_TRUE(frame) << c.what;
        EXPECT_FALSE(frame->compressed) << c.what;
        EXPECT_EQ(frame->plainDigest, Md5Hex(c.answer)) << c.what;
        EXPECT_EQ(frame->payload, c.answer) << c.what;
    }
    // ExpireSessions ends the session opened at the start, so the next fetch is refused.
    server.ExpireSessions();
    EXPECT_EQ(BodyOf(Fetch(session)), "-1");
}

TEST(ServerLog, OneLinePerRequestWhateverTheUserName) {
    std::vector<std::string> lines;
    std::mutex guard;
    ServerOptions options;
    // The callback locks guard around lines, which the test reads once the server has stopped.
    options.log = [&](const std::string& line) {
        std::lock_guard lock(guard);
        lines.push_back(line);
    };
    HelpDeskServer server(options);
    server.SeedDemo();
    server.Start();
    std::string endpoint = server.Url() + "mobile/index.php";
    // The user name holds a newline followed by text shaped like a successful login line. It must
    // still give one line, recorded as refused.
    Post(endpoint, test::LoginBody("eve\nPOST /mobile/index.php login: staff 1", "x"));
    Post(endpoint, test::LoginBody(kDemoUser, kDemoPassword));
    server.Stop();
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& line : lines) EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_NE(lines[0].find("refused"), std::string::npos);
    // Only the real login reports staff 1.
    EXPECT_NE(lines[1].find("login: staff 1"), std::string::npos);
}

TEST_F(ServerHttp, UnknownCommandsAndPathsAreNotAnswered) {
    // An unknown _ca value gets 400. A path other than the mobile endpoint gets 404, and so does a
    // GET to the right path.
    EXPECT_EQ(Post(endpoint, "_ca=shutdown").status, 400);
    EXPECT_EQ(Post(server.Url() + "index.php", test::LoginBody(kDemoUser, kDemoPassword)).status, 404);
    EXPECT_EQ(test::Get(endpoint).status, 404);
}

TEST_F(ServerHttp, DownloadCarriesRequestedAttachments) {
    std::string session = Login();
    int withFiles = 0;
    std::string data;
    // Picks the first of staff 1's tickets that has an attachment and keeps that attachment's
    // bytes for comparison.
    server.WithDesk([&](Desk& d) {
        for (const Ticket* t : d.TicketsFor(1)) {
            if (!t->attachments.empty() && !withFiles) {
                withFiles = t->ticketid;
                data = t->attachments.front().data;
            }
        }
    });
    ASSERT_NE(withFiles, 0);
    // No fault, a wrong digest over right data, and a wrong declared size over right data; in each
    // case only the named field may change.
    struct Case {
        const char* plan;
        bool digestRight;
        std::string size;
    } cases[] = {
        {"", true, std::to_string(data.size())},
        {"bad-attachment-md5", false, std::to_string(data.size())},
        {"attachment-size=10", true, "10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plan);
        server.SetFaults(FaultPlan::Parse(c.plan));
        std::string answer = BodyOf(Fetch(session, withFiles));
        size_t from = answer.find("<attachment>");
        ASSERT_NE(from, std::string::npos);
        pugi::xml_document doc;
        // Only the attachment element is parsed, cut out of the answer by its tags; 13 is the
        // length of "</attachment>".
        ASSERT_TRUE(doc.load_string(answer.substr(from, answer.find("</attachment>") + 13 - from).c_str()));
        // Attachment contents are Base64 of zlib-compressed bytes, so Base64 is decoded first and
        // the result then inflated.
        std::string received = Inflate(Base64Decode(Cdata(doc.child("attachment").child("contents"))));
        EXPECT_EQ(received, data);
        EXPECT_EQ(Cdata(doc.child("attachment").child("md5")) == Md5Hex(received), c.digestRight);
        EXPECT_EQ(Cdata(doc.child("attachment").child("filesize")), c.size);
    }
}

// The faults a test can switch on, each seen the way a client meets it.
TEST_F(ServerHttp, FaultsSetThroughTheControlPath) {
    std::string session = Login();
    auto control = [&](const std::string& plan) { return Post(server.Url() + "control/faults", plan); };

    // expire with no count is used up after one request, as FaultPlan parses it.
    ASSERT_EQ(control("expire@fetch").status, 200);
    EXPECT_EQ(BodyOf(Fetch(session)), "-1");
    EXPECT_NE(BodyOf(Fetch(session)), "-1");  // once only

    control("wrong-digest@fetch*1");
    // Fetch answers come compressed, so the spoiled digest is the sent one, checked against the
    // payload's MD5.
    auto frame = test::SplitFrame(Fetch(session));
    ASSERT_TRUE(frame && frame->compressed);
    EXPECT_NE(frame->sentDigest, Md5Hex(frame->payload));

    control("truncate@fetch*1");
    frame = test::SplitFrame(Fetch(session));
    ASSERT_TRUE(frame);
    EXPECT_LT(frame->payload.size(), frame->sentLength);

    control("malformed-xml@fetch*1");
    std::string broken = BodyOf(Fetch(session));
    // Damage is placed inside a ticket, so the first ticket element, cut out on its own, must fail
    // to parse.
    size_t from = broken.find("<ticket>");
    pugi::xml_document doc;
    EXPECT_FALSE(doc.load_string(broken.substr(from, broken.find("</ticket>") + 9 - from).c_str()));

    control("drop@login*1");
    test::HttpAnswer dropped = Post(endpoint, test::LoginBody(kDemoUser, kDemoPassword));
    test::HttpAnswer whole = Post(endpoint, test::LoginBody(kDemoUser, kDemoPassword));
    // The dropped answer is judged against a whole answer to the same login: it ends with a client
    // error and fewer bytes.
    EXPECT_NE(dropped.curlCode, 0);
    EXPECT_EQ(whole.curlCode, 0);
    EXPECT_LT(dropped.body.size(), whole.body.size());

    control("slow=50000@login*1");
    // A slow answer still arrives whole, only at a limited byte rate.
    EXPECT_EQ(BodyOf(Raw(test::LoginBody(kDemoUser, kDemoPassword))).find("<login>") != std::string::npos, true);

    // The frame is whole, and more follows it for as long as the client listens.
    control("endless@login*1");
    // The client stops taking data after 1 << 20 bytes, so it ends the transfer itself, having
    // received more than that.
    test::HttpAnswer endless = test::PostUpTo(endpoint, test::LoginBody(kDemoUser, kDemoPassword), 1 << 20);
    EXPECT_NE(endless.curlCode, 0) << "the client had to hang up";
    EXPECT_GT(endless.body.size(), 1u << 20);
    frame = test::SplitFrame(endless.body);
    ASSERT_TRUE(frame);
    // The frame parses from the front, and the bytes that follow it make the payload longer than
    // its header's length.
    EXPECT_GT(frame->payload.size(), frame->sentLength);
    EXPECT_NE(BodyOf(Raw(test::LoginBody(kDemoUser, kDemoPassword))).find("<login>"), std::string::npos) << "once only";

    // An unparsable plan gets 400, and the body names the bad entry.
    test::HttpAnswer bad = control("explode");
    EXPECT_EQ(bad.status, 400);
    EXPECT_NE(bad.body.find("explode"), std::string::npos);

    // An empty plan is accepted, and fetches are answered normally afterwards.
    control("");
    EXPECT_NE(BodyOf(Fetch(session)), "-1");
}

TEST_F(ServerHttp, ControlPathIsForThisMachineOnly) {
    // Reach the server through an address of this machine that is not loopback, if there is one.
    ifaddrs* list = nullptr;
    ASSERT_EQ(getifaddrs(&list), 0);
    std::string address;
    // Takes the first IPv4 address outside 127/8, so the requests below arrive from a source that
    // is not loopback.
    for (ifaddrs* a = list; a && address.empty(); a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
        if (std::string(text).rfind("127.", 0) != 0) address = text;
    }
    freeifaddrs(list);
    if (address.empty()) GTEST_SKIP() << "no non-loopback address to come from";

    ServerOptions options;
    options.host = "0.0.0.0";
    HelpDeskServer open(options);
    open.Start();
    std::string outside = "http://" + address + ":" + std::to_string(open.Port()) + "/";
    // From a non-loopback source both POST and GET on control paths get 403, while the same GET
    // over loopback gets 200.
    EXPECT_EQ(Post(outside + "control/faults", "expire").status, 403);
    EXPECT_EQ(test::Get(outside + "control/desk").status, 403);
    std::string inside = "http://127.0.0.1:" + std::to_string(open.Port()) + "/";
    EXPECT_EQ(test::Get(inside + "control/desk").status, 200);
}

TEST_F(ServerHttp, ControlPathReadsAndReseedsTheDesk) {
    std::string session = Login();
    // The forward is pushed only so that control/forwards has something to list.
    Push(session, Open("forward") + Element("ticketid", std::to_string(MyTicket())) + Element("fwdto", "a@b.example") +
                      Element("contents", "see below") + Element("quote", "0") + Close("forward"));
    std::string forwards = test::Get(server.Url() + "control/forwards").body;
    EXPECT_NE(forwards.find("a@b.example"), std::string::npos);

    // tickets=3 reseeds the desk with three tickets, which control/desk then reports; a body not
    // in name=value form gets 400.
    ASSERT_EQ(Post(server.Url() + "control/seed", "tickets=3").status, 200);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(test::Get(server.Url() + "control/desk").body.c_str()));
    EXPECT_EQ(Cdata(doc.document_element().child("ticketcount")), "3");
    EXPECT_EQ(Post(server.Url() + "control/seed", "lots").status, 400);

    // expire-sessions ends the session in use, just like ExpireSessions.
    ASSERT_EQ(Post(server.Url() + "control/expire-sessions", "").status, 200);
    EXPECT_EQ(BodyOf(Fetch(session)), "-1");
}

// Every text the server writes reaches its reader whole, "]]>" included.
TEST_F(ServerHttp, CdataTerminatorsInPushedTextsComeBackWhole) {
    std::string session = Login();
    const int id = MyTicket();
    // Each text holds "]]>", one twice and another at its very end, and one holds "]]]]>", so
    // splits must cope with adjacent and trailing terminators.
    const std::string to = "a]]>b@example.com", note = "see ]]> and ]]]]> below]]>", reply = "fixed]]>, thanks";
    std::string verdicts = Push(session, Open("forward") + Element("ticketid", std::to_string(id)) +
                                             Element("fwdto", to) + Element("contents", note) + Element("quote", "1") +
                                             Close("forward") + Open("reply") + Element("ticketid", std::to_string(id)) +
                                             Element("contents", reply) + Close("reply"));
    pugi::xml_document results;
    ASSERT_TRUE(results.load_string(verdicts.c_str())) << verdicts;
    // Text reads each value whole, however the server split it across CDATA sections.
    EXPECT_EQ(Text(results.document_element().child("successes")), "2") << verdicts;

    pugi::xml_document forwards;
    const std::string forwardsText = test::Get(server.Url() + "control/forwards").body;
    ASSERT_TRUE(forwards.load_string(forwardsText.c_str())) << forwardsText;
    pugi::xml_node forward = forwards.document_element().child("forward");
    EXPECT_EQ(Text(forward.child("ticketid")), std::to_string(id));
    EXPECT_EQ(Text(forward.child("fwdto")), to);
    EXPECT_EQ(Text(forward.child("contents")), note);
    EXPECT_EQ(Text(forward.child("quote")), "1");

    // The reply must come back whole both in a device download and in the control desk dump.
    for (const std::string& document : {BodyOf(Fetch(session)), test::Get(server.Url() + "control/desk").body}) {
        pugi::xml_document download;
        ASSERT_TRUE(download.load_string(document.c_str()));
        bool found = false;
        for (pugi::xml_node ticket : download.document_element().children("ticket")) {
            // The reply's text is looked for in each post's last child element.
            for (pugi::xml_node post : ticket.children("post")) found = found || Text(post.last_child()) == reply;
        }
        EXPECT_TRUE(found) << "the reply's text, whole";
    }

    pugi::xml_document logout;
    ASSERT_TRUE(logout.load_string(Logout(session).c_str()));
    // Logout is answered with a logout element whose text is "1".
    EXPECT_EQ(Text(logout.child("logout")), "1");
}

TEST_F(ServerHttp, StopEndsAnAnswerHeldBackBySlowness) {
    std::string session = Login();
    // slow=1 allows one byte per second, so the answer would trickle for a long time unless Stop
    // ends it.
    server.SetFaults(FaultPlan::Parse("slow=1@fetch"));
    test::HttpAnswer answer;
    std::thread client([&] { answer = Post(endpoint, "_m=tickets&_a=syncfetch&sessionid=" + session + "&xml="); });
    ASSERT_TRUE(WaitFor([&] { return server.RequestCount("fetch") == 1; }));
    server.Stop();  // must not wait for the trickle to finish
    client.join();
    EXPECT_NE(answer.curlCode, 0);
}

TEST(ServerHttps, ServesOverTlsWithTheGivenCertificate) {
    dvx::test::TempDir dir;
    std::string cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
    std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
                          "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" + key +
                          "' -out '" + cert + "' >/dev/null 2>&1";
    // The test depends on the openssl command line tool.
    ASSERT_EQ(std::system(command.c_str()), 0);

    ServerOptions options;
    options.tlsCert = cert;
    options.tlsKey = key;
    HelpDeskServer server(options);
    server.SeedDemo();
    server.Start();
    ASSERT_EQ(server.Url().rfind("https://", 0), 0u);
    // The certificate file is passed to Post, which trusts it for this request.
    test::HttpAnswer answer = Post(server.Url() + "mobile/index.php", test::LoginBody(kDemoUser, kDemoPassword), cert);
    ASSERT_EQ(answer.curlCode, 0);
    EXPECT_NE(BodyOf(answer.body).find("<sessionid>"), std::string::npos);

    // Without trusting the certificate the client refuses; plain HTTP gets nowhere.
    EXPECT_NE(Post(server.Url() + "mobile/index.php", "_ca=login").curlCode, 0);
    std::string plain = "http://127.0.0.1:" + std::to_string(server.Port()) + "/mobile/index.php";
    // A plain HTTP request to the TLS port gets no frame back.
    EXPECT_FALSE(test::SplitFrame(Post(plain, test::LoginBody(kDemoUser, kDemoPassword)).body));

    ServerOptions broken = options;
    broken.tlsKey = (dir / "missing.pem").string();
    // A key file that doesn't exist makes Start throw, not the constructor.
    EXPECT_THROW(HelpDeskServer(broken).Start(), std::runtime_error);
}

TEST(ServerStart, TakenPortIsReported) {
    HelpDeskServer first;
    first.Start();
    ServerOptions options;
    options.port = first.Port();
    HelpDeskServer second(options);
    // Binding a port that another server already holds makes Start throw.
    EXPECT_THROW(second.Start(), std::runtime_error);
}

}  // namespace
}  // namespace dvx::server

namespace dvx::server {
namespace {

TEST(ServerStart, Ipv6HostIsBracketedInTheUrl) {
    ServerOptions options;
    options.host = "::1";
    HelpDeskServer server(options);
    server.SeedDemo();
    try {
        // Start throws when ::1 cannot be bound, and the test is skipped instead of failing.
        server.Start();
    } catch (const std::runtime_error&) {
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    // The IPv6 literal is bracketed so that its colons are not read as the port separator.
    EXPECT_EQ(server.Url(), "http://[::1]:" + std::to_string(server.Port()) + "/");
    EXPECT_NE(BodyOf(Post(server.Url() + "mobile/index.php", test::LoginBody(kDemoUser, kDemoPassword)).body)
                  .find("<sessionid>"),
              std::string::npos);
}

}  // namespace
}  // namespace dvx::server
