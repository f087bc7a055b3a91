// HTTPS: the server's certificate is checked against the system's authorities plus the bundle
// named by DORVEX_CA_BUNDLE.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "Frames.h"
#include "LoopbackServer.h"
#include "Printers.h"
#include "ScriptedHost.h"
#include "TempDir.h"
#include "transport/PerformRequest.h"

namespace DorvexMobile {
namespace {

using TlsServer = dvx::test::BasicLoopbackServer<httplib::SSLServer>;

// Sets an environment variable for the lifetime of the object.
class ScopedEnvironment {
public:
    // A null value leaves the variable unset for the object's lifetime, which is how Post runs
    // with no bundle at all.
    ScopedEnvironment(const char* name, const std::string* value) : name_(name) {
        // The old value is copied into old_ before setenv runs, because the pointer getenv returns
        // may be overwritten by a later setenv.
        if (const char* old = std::getenv(name)) old_ = old, hadOld_ = true;
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    // Puts back the earlier value, or removes the variable if there was none, so later tests see
    // the environment as it was.
    ~ScopedEnvironment() {
        if (hadOld_) setenv(name_, old_.c_str(), 1);
        else unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; every use here passes a
    // string literal.
    const char* name_;
    std::string old_;
    bool hadOld_ = false;
};

// A self-signed certificate for the given subject-alternative name, made with the openssl tool.
void MakeCertificate(const std::filesystem::path& dir, const std::string& name, const std::string& altName) {
    // The subjectAltName decides which host the certificate matches. The key and certificate are
    // written as name.key and name.pem in dir, and the paths are single-quoted for the shell.
    const std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
                                "-subj /CN=dorvex-test -addext subjectAltName=" + altName +
                                " -keyout '" + (dir / (name + ".key")).string() + "' -out '" +
                                (dir / (name + ".pem")).string() + "' 2>/dev/null";
    // A failed ASSERT returns only from this helper. SetUpTestSuite goes on, and the tests then
    // fail on the missing files.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

class Https : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // One directory and one pair of certificates is shared by every test in the suite; it is
        // deleted in TearDownTestSuite.
        dir = new dvx::test::TempDir();
        MakeCertificate(dir->Path(), "loopback", "IP:127.0.0.1");
        // Names another host, so even when its own certificate is trusted, the hostname check
        // refuses it.
        MakeCertificate(dir->Path(), "elsewhere", "DNS:desk.example.com");
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }

    // Starts a TLS server with the given certificate, points DORVEX_CA_BUNDLE at bundle and makes
    // one request. The environment is restored before the server stops, in reverse order of
    // declaration.
    RequestResult Post(const std::string& certificate, const std::string* bundle, dvx::String& answer) {
        const std::string pem = (dir->Path() / (certificate + ".pem")).string();
        const std::string key = (dir->Path() / (certificate + ".key")).string();
        TlsServer server(pem.c_str(), key.c_str());
        // The handler echoes the request body after "secure ", so the answer shows what arrived.
        // Here the query "_randomnumber=7" comes back as "secure _randomnumber=7".
        server.Http().Post("/mobile/index.php", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(dvx::test::FramePlain("secure " + req.body), "text/plain");
        });
        server.Start();
        ScopedEnvironment environment("DORVEX_CA_BUNDLE", bundle);
        RequestResult result;
        PerformRequest(result, RequestContext{host},
                       dvx::String::FromUtf8("https://127.0.0.1:" + std::to_string(server.Port()) +
                                             "/mobile/index.php?_randomnumber=7"),
                       answer);
        return result;
    }

    static std::string Pem(const std::string& name) { return (dir->Path() / (name + ".pem")).string(); }

    static dvx::test::TempDir* dir;
    dvx::test::ScriptedHost host;
};

dvx::test::TempDir* Https::dir = nullptr;

TEST_F(Https, UnknownAuthorityIsRefused) {
    dvx::String answer;
    const RequestResult result = Post("loopback", nullptr, answer);
    EXPECT_EQ(result.status, kRequestConnectFailed);
    EXPECT_EQ(result.errorCode, 60u);  // libcurl: peer certificate cannot be authenticated
    EXPECT_NE(result.message.ToUtf8().find("certificate"), std::string::npos) << result.message.ToUtf8();
    EXPECT_TRUE(answer.IsEmpty());
}

TEST_F(Https, BundleFromTheEnvironmentIsTrusted) {
    const std::string bundle = Pem("loopback");
    dvx::String answer;
    const RequestResult result = Post("loopback", &bundle, answer);
    ASSERT_EQ(result.status, kRequestSuccess) << result.message.ToUtf8();
    EXPECT_EQ(answer, u"secure _randomnumber=7");
}

TEST_F(Https, TrustedCertificateForAnotherNameIsRefused) {
    const std::string bundle = Pem("elsewhere");
    dvx::String answer;
    const RequestResult result = Post("elsewhere", &bundle, answer);
    EXPECT_EQ(result.status, kRequestConnectFailed);
    EXPECT_EQ(result.errorCode, 60u);
}

TEST_F(Https, UnreadableBundleIsAnError) {
    // No file of this name is ever written into dir.
    const std::string bundle = (dir->Path() / "missing.pem").string();
    dvx::String answer;
    const RequestResult result = Post("loopback", &bundle, answer);
    EXPECT_EQ(result.status, kRequestConnectFailed);
    EXPECT_EQ(result.errorCode, 77u);  // libcurl: problem with the CA bundle
}

// The requests of a sync run one after the other, each on its stage's thread: with one share,
// only the first makes a full handshake and the others resume its session.
TEST_F(Https, RequestsOfOneShareMakeOneFullHandshake) {
    // Builds its own server instead of calling Post, because all four requests must reach one
    // server while sharing one TransferShare.
    TlsServer server(Pem("loopback").c_str(), (dir->Path() / "loopback.key").string().c_str());
    server.Http().Post("/mobile/index.php", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(dvx::test::FramePlain("secure " + req.body), "text/plain");
    });
    server.Start();
    const std::string bundle = Pem("loopback");
    ScopedEnvironment environment("DORVEX_CA_BUNDLE", &bundle);
    const dvx::String url =
        dvx::String::FromUtf8("https://127.0.0.1:" + std::to_string(server.Port()) + "/mobile/index.php?n=1");

    dvx::TransferShare share;
    // Each thread is joined before the next starts. The requests therefore run one after another,
    // each on a fresh thread, and the TLS session has to pass between threads through the share.
    for (int request = 0; request < 4; ++request) {
        std::thread([&] {
            RequestContext context{host};
            context.share = &share;
            RequestResult result;
            dvx::String answer;
            PerformRequest(result, context, url, answer);
            EXPECT_EQ(result.status, kRequestSuccess) << result.message.ToUtf8();
            EXPECT_EQ(answer, u"secure n=1");
        }).join();
    }
    // Four requests give one full handshake and three resumptions of that session.
    EXPECT_EQ(share.FullHandshakes(), 1u);
    EXPECT_EQ(share.ResumedHandshakes(), 3u);

    // A later sync has its own share and starts afresh.
    dvx::TransferShare next;
    RequestContext context{host};
    context.share = &next;
    RequestResult result;
    dvx::String answer;
    // Same server and URL as before, but a new share holds no session, so the handshake is full
    // again.
    PerformRequest(result, context, url, answer);
    EXPECT_EQ(next.FullHandshakes(), 1u);
    EXPECT_EQ(next.ResumedHandshakes(), 0u);
}

}  // namespace
}  // namespace DorvexMobile
