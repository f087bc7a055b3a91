#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "server/Desk.h"
#include "server/Faults.h"

// The reference help-desk server, in-process.
//
//     dvx::server::HelpDeskServer server;          // 127.0.0.1, a free port, plain HTTP
//     server.SeedDemo();                           // or SeedGenerated(5000)
//     server.Start();                              // listening when this returns
//     settings.url = server.Url();                 // "http://127.0.0.1:PORT/"
//     ... run the client: log in as kDemoUser / kDemoPassword (Seed.h) ...
//     server.WithDesk([](dvx::server::Desk& d) { EXPECT_EQ(d.tickets.size(), 47u); });
//     server.SetFaults(dvx::server::FaultPlan::Parse("drop@fetch"));
//
// The client posts to Url() + "mobile/index.php". Every answer is framed ("compressed" or
// "uncompressed", two digests, two lengths). Requests are served on a pool of threads; the desk,
// the sessions and the faults sit behind one lock, which WithDesk also takes, so a test may read
// or change the desk while a client is connected. Stop() (or the destructor) ends everything,
// including answers held back by the "slow" fault.
//
// Loopback clients may also steer a running server (this is how tests drive the separate
// dorvex-server program); other peers get 403:
//     POST /control/faults           body: a fault plan (Faults.h) replacing the current one;
//                                    an empty body clears it; 400 with the reason if unreadable
//     POST /control/expire-sessions  every session id becomes unknown
//     POST /control/seed             body: "demo" or "tickets=N"
//     GET  /control/desk             every ticket as a download document, all attachments
//     GET  /control/forwards         the forwards the desk recorded
namespace dvx::server {

enum class Compression {
    Auto,    // bodies of 256 bytes and more are compressed
    Always,
    Never,
};

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 0;          // 0: the system picks a free port
    std::string tlsCert;   // PEM files; when both are set the server speaks HTTPS only
    std::string tlsKey;
    Compression compression = Compression::Auto;
    std::chrono::seconds sessionLifetime = std::chrono::minutes(30);  // without use
    std::function<void(const std::string&)> log;  // one line per request; unset: silent
};

class HelpDeskServer {
public:
    explicit HelpDeskServer(ServerOptions options = {});
    ~HelpDeskServer();
    HelpDeskServer(const HelpDeskServer&) = delete;
    HelpDeskServer& operator=(const HelpDeskServer&) = delete;

    // Binds and starts serving; throws std::runtime_error when it cannot (port taken, bad TLS
    // files). Returns once the server accepts connections.
    void Start();
    void Stop();

    int Port() const;
    // "http://HOST:PORT/" or "https://HOST:PORT/" (an IPv6 host in brackets): what a client takes
    // as its server address.
    std::string Url() const;

    void SeedDemo();
    void SeedGenerated(int tickets);

    // Runs `use` on the desk under the server's lock. Anything it changes is served from the next
    // request on.
    void WithDesk(const std::function<void(Desk&)>& use);

    void SetFaults(FaultPlan plan);
    void ClearFaults() { SetFaults(FaultPlan()); }
    void ExpireSessions();

    // Requests to the endpoint so far, by command ("login", "push", "fetch", "logout").
    int RequestCount(const std::string& command) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace dvx::server
