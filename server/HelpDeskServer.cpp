/*
 * Serves the help-desk endpoint and the loopback control routes through the HTTP library. For each
 * endpoint request, the body is split into form fields and mapped to a command. The request takes
 * its share of the fault plan, gets a body from Answer and is framed, all under one mutex. Deliver
 * then sends it outside that lock, possibly slowed, stalled, cut short or made endless. The desk,
 * sessions, fault plan, counts and download cache are shared by all handler threads and are
 * touched only with that mutex held. A separate stopMutex and condition variable let Stop wake
 * answers that are waiting out a tick.
 */
#include "server/HelpDeskServer.h"

#include <httplib.h>

#include <sys/socket.h>

#include <condition_variable>
#include <ctime>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "server/Form.h"
#include "server/Framing.h"
#include "server/LoginDocument.h"
#include "server/PushDocument.h"
#include "server/Seed.h"
#include "server/Sessions.h"
#include "server/TicketDocument.h"
#include "server/XmlWriter.h"

namespace dvx::server {
namespace {

// Every endpoint answer, a refusal as much as a document, goes out under this type, because it is
// always framed bytes.
constexpr const char* kAnswerType = "application/octet-stream";

// Login and logout are named by "_ca" alone, while push and fetch need "_m" set to "tickets" plus
// an "_a" action. Anything else yields an empty string, which the endpoint answers with 400.
std::string CommandOf(const std::map<std::string, std::string>& fields) {
    auto field = [&](const char* name) {
        auto it = fields.find(name);
        return it == fields.end() ? std::string() : it->second;
    };
    std::string ca = field("_ca");
    if (ca == "login" || ca == "logout") return ca;
    if (field("_m") == "tickets") {
        std::string a = field("_a");
        if (a == "mobilepush") return "push";
        if (a == "syncfetch") return "fetch";
    }
    return "";
}

bool IsLoopback(const std::string& address) {
    // rfind(prefix, 0) == 0 is a prefix test. IPv4 loopback is matched both plainly and in
    // IPv4-mapped IPv6 form.
    return address.rfind("127.", 0) == 0 || address == "::1" || address.rfind("::ffff:127.", 0) == 0;
}

// Builds the suffix of a log line naming the faults one request suffered. For example, expire plus
// slow=4096 gives " [expire,slow=4096]", and a request with no faults gives an empty string.
std::string FaultNote(const ActiveFaults& f) {
    std::string note;
    auto add = [&note](const std::string& text) { note += (note.empty() ? " [" : ",") + text; };
    if (f.expire) add("expire");
    if (f.wrongDigest) add("wrong-digest");
    if (f.truncate) add("truncate");
    if (f.drop) add("drop");
    if (f.stallSeconds > 0) add("stall=" + std::to_string(f.stallSeconds));
    if (f.slowBytesPerSecond > 0) add("slow=" + std::to_string(f.slowBytesPerSecond));
    if (f.malformedXml) add("malformed-xml");
    if (f.badAttachmentMd5) add("bad-attachment-md5");
    if (f.endless) add("endless");
    if (f.attachmentSize > 0) add("attachment-size=" + std::to_string(f.attachmentSize));
    return note.empty() ? note : note + "]";
}

std::string ForwardsDocument(const Desk& desk) {
    std::string out;
    XmlWriter xml(out);
    xml.Declaration();
    xml.Open("forwards");
    for (const Forward& f : desk.forwards) {
        xml.Open("forward");
        xml.Value("ticketid", f.ticketid);
        xml.Value("staffid", f.staffid);
        xml.Value("fwdto", f.to);
        xml.Value("contents", f.contents);
        xml.Flag("quote", f.quote);
        xml.Close("forward");
    }
    xml.Close("forwards");
    return out;
}

// A logout answer is just the declaration and a single "logout" element holding "1".
std::string LogoutDocument() {
    std::string out;
    XmlWriter xml(out);
    xml.Declaration();
    xml.Value("logout", "1");
    return out;
}

}  // namespace

struct HelpDeskServer::Impl {
    // options is declared before sessions, so by the time sessions reads options.sessionLifetime
    // it has already been moved into place; reordering the fields would read a moved-from value.
    explicit Impl(ServerOptions o) : options(std::move(o)), sessions(options.sessionLifetime) {}

    ServerOptions options;
    std::unique_ptr<httplib::Server> http;
    std::thread listener;
    // The port actually bound, set by Start; with a requested port of 0 this is the one the system
    // picked.
    int port = 0;

    mutable std::mutex mutex;  // guards everything below
    Desk desk;
    Sessions sessions;
    FaultPlan faults;
    // Counted before faults or sessions are looked at, so expired and refused requests count too.
    std::map<std::string, int> requestCounts;
    // key records everything that shapes a download. framed stays empty until a clean answer for
    // that key has been framed.
    struct {
        std::string key;
        std::string framed;
    } downloadCache;  // the last clean download, reused while nothing changes

    // Kept apart from mutex so a slow or stalled answer can wait without holding the desk lock.
    std::mutex stopMutex;
    std::condition_variable stopSignal;
    bool stopping = false;

    // Names from requests go into the line too; control characters there must not start lines
    // of their own.
    void Log(std::string line) const {
        if (!options.log) return;
        for (char& c : line) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
        }
        options.log(line);
    }

    bool Compress(size_t size) const {
        switch (options.compression) {
            case Compression::Always: return true;
            case Compression::Never: return false;
            case Compression::Auto: break;
        }
        // Under Auto, a body of 256 bytes or more is compressed. A "-1" refusal, for example, is
        // sent as "uncompressed".
        return size >= 256;
    }

    // Waits one tick of a slow answer; false once the server is stopping.
    bool PauseUnlessStopping(std::chrono::milliseconds tick) {
        std::unique_lock lock(stopMutex);
        // The predicate form returns true as soon as stopping is set, and false once the tick
        // passes without it. Negating it means the caller keeps going only while the server runs.
        return !stopSignal.wait_for(lock, tick, [this] { return stopping; });
    }

    // Produces the answer body for one command, with the lock held. `outcome` is for the log.
    std::string Answer(const std::string& command, const std::map<std::string, std::string>& fields,
                       const ActiveFaults& faults, std::string& outcome, std::string& framedFromCache,
                       bool& freshDownload) {
        auto field = [&](const char* name) {
            auto it = fields.find(name);
            return it == fields.end() ? std::string() : it->second;
        };
        if (command == "login") {
            const StaffMember* member = desk.FindStaffByUsername(field("username"));
            // The password field is compared directly with the stored digest. An unknown user and
            // a wrong password both get "-2".
            if (!member || member->passwordDigest != field("password")) {
                outcome = "refused user '" + field("username") + "'";
                return "-2";
            }
            outcome = "staff " + std::to_string(member->id);
            return RenderLogin(desk, member->id, sessions.Open(member->id));
        }
        // Every command other than login needs a live session; an unknown or expired one is
        // answered with "-1".
        std::optional<int> staff = sessions.StaffOf(field("sessionid"));
        if (!staff) {
            outcome = "unknown session";
            return "-1";
        }
        outcome = "staff " + std::to_string(*staff);
        if (command == "logout") {
            sessions.Close(field("sessionid"));
            return LogoutDocument();
        }
        if (command == "push") {
            return ApplyPush(desk, *staff, field("xml"), static_cast<int64_t>(std::time(nullptr)));
        }
        FetchRequest request;
        try {
            // An unreadable fetch document does not fail the request. The default FetchRequest is
            // used, and the reason goes into the log.
            request = ParseFetch(field("xml"));
        } catch (const std::invalid_argument& e) {
            outcome += ", " + std::string(e.what()) + "; default options";
        }
        // A damaged answer is made afresh, so that a fault never leaks into a later clean one.
        bool damaged = faults.malformedXml || faults.wrongDigest || faults.truncate;
        // For example, desk revision 7, staff 3, maxsize 1000, no attachment faults and
        // attachments asked for ticket 12 give "7/3/1000/g/0,12". Any change to the desk or the
        // request yields a different key.
        std::string key = std::to_string(desk.Revision()) + "/" + std::to_string(*staff) + "/" +
                          std::to_string(request.maxsize) + "/" + (faults.badAttachmentMd5 ? "b" : "g") + "/" +
                          std::to_string(faults.attachmentSize);
        for (int id : request.attachmentsFor) key += "," + std::to_string(id);
        // On a hit the body comes back empty and the cached frame travels through framedFromCache,
        // so HandleEndpoint skips framing entirely. A damaged request never reads the cache.
        if (!damaged && downloadCache.key == key && !downloadCache.framed.empty()) {
            framedFromCache = downloadCache.framed;
            return "";
        }
        std::vector<const Ticket*> tickets = desk.TicketsFor(*staff);
        outcome += ", " + std::to_string(tickets.size()) + " tickets";
        // The cache is reset even for a damaged request. Its frame is filled later in
        // HandleEndpoint only when the answer turns out clean, so a damaged fetch leaves nothing
        // to reuse.
        downloadCache = {key, ""};
        freshDownload = true;
        return RenderDownload(tickets, request, faults.badAttachmentMd5, faults.attachmentSize);
    }

    // Read by the endless provider before each write, so the filler stops once Stop runs.
    bool Stopping() {
        std::lock_guard lock(stopMutex);
        return stopping;
    }

    void Deliver(httplib::Response& res, std::string framed, const ActiveFaults& faults) {
        if (faults.stallSeconds > 0) {
            // The request has been carried out (an upload applied); its answer never comes. The
            // wait ends early when the server stops.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(faults.stallSeconds);
            // Waits in 100 ms ticks, so Stop cuts the stall short within about a tick.
            while (std::chrono::steady_clock::now() < until && PauseUnlessStopping(std::chrono::milliseconds(100))) {
            }
            // A length is announced but the provider writes nothing and returns false, so the
            // connection closes with no answer bytes.
            res.set_content_provider(framed.size(), kAnswerType,
                                     [](size_t, size_t, httplib::DataSink&) { return false; });
            return;
        }
        if (faults.endless) {
            // No length, and no end until the client hangs up or the server stops.
            auto data = std::make_shared<std::string>(std::move(framed));
            res.set_content_provider(kAnswerType, [this, data](size_t offset, httplib::DataSink& sink) {
                // A single 64 KiB block of '~' is shared by every endless answer.
                static const std::string filler(65536, '~');
                if (Stopping()) return false;
                // The framed answer goes out first, from wherever the last write left off; after
                // that, each call adds another block of filler.
                if (offset < data->size()) return sink.write(data->data() + offset, data->size() - offset);
                return sink.write(filler.data(), filler.size());
            });
            return;
        }
        // Without drop or slow, the answer is handed to the library whole.
        if (!faults.drop && faults.slowBytesPerSecond <= 0) {
            res.set_content(std::move(framed), kAnswerType);
            return;
        }
        auto data = std::make_shared<std::string>(std::move(framed));
        // Drop stops at half the frame. A 1000-byte answer, for example, sends 500 bytes and then
        // hangs up, even though 1000 were announced.
        size_t limit = faults.drop ? data->size() / 2 : data->size();
        // Slow sends at most one piece per 100 ms tick, which is a tenth of the rate per tick,
        // never less than 1 byte. For example, slow=4096 gives 409 bytes per tick and slow=5 gives
        // 1.
        size_t perTick = faults.slowBytesPerSecond > 0 ? std::max<size_t>(1, faults.slowBytesPerSecond / 10) : 0;
        res.set_content_provider(data->size(), kAnswerType,
                                 [this, data, limit, perTick](size_t offset, size_t length, httplib::DataSink& sink) {
                                     if (offset >= limit) return false;  // hang up mid-answer
                                     size_t piece = std::min(length, limit - offset);
                                     if (perTick > 0) {
                                         if (!PauseUnlessStopping(std::chrono::milliseconds(100))) return false;
                                         piece = std::min(piece, perTick);
                                     }
                                     return sink.write(data->data() + offset, piece);
                                 });
    }

    void HandleEndpoint(const httplib::Request& req, const std::string& requestBody, httplib::Response& res) {
        auto started = std::chrono::steady_clock::now();
        std::map<std::string, std::string> fields = ParseForm(requestBody);
        std::string command = CommandOf(fields);
        // An unknown command is refused before the lock, so it is neither counted nor charged
        // against the fault plan.
        if (command.empty()) {
            res.status = 400;
            res.set_content("Unknown command.\n", "text/plain");
            Log(req.remote_addr + " POST " + req.path + " unknown command 400");
            return;
        }
        std::string body, outcome, framed;
        ActiveFaults faults;
        bool document = false;
        bool freshDownload = false;
        {
            // Counting, taking faults, answering and framing all happen under the lock. A fault
            // with a count is therefore spent by exactly as many requests as it names, even when
            // they arrive in parallel.
            std::lock_guard lock(mutex);
            ++requestCounts[command];
            faults = this->faults.Take(command);
            // Expire wins over everything: Answer is not called, so no password or session is
            // checked and no upload is applied.
            if (faults.expire) {
                body = "-1";
                outcome = "expired on purpose";
            } else {
                body = Answer(command, fields, faults, outcome, framed, freshDownload);
            }
            // Only a body starting with "<" is a document. Refusals like "-1" and a cache hit's
            // empty body are left alone by malformed-xml.
            document = !body.empty() && body[0] == '<';
            bool cacheable = freshDownload && !faults.malformedXml && !faults.wrongDigest && !faults.truncate;
            if (faults.malformedXml && document) body = MalformDocument(std::move(body));
            // framed is already set only on a cache hit; every other answer is framed here with
            // the damage this request drew.
            if (framed.empty()) framed = FrameAnswer(body, Compress(body.size()), {faults.wrongDigest, faults.truncate});
            // The cache keeps the framed bytes as sent, compression included, so a hit skips both
            // rendering and deflating.
            if (cacheable) downloadCache.framed = framed;
        }
        size_t bytes = framed.size();
        // Delivery happens after the lock is released, so a slow, stalled or endless answer never
        // blocks other requests, control calls or WithDesk.
        Deliver(res, std::move(framed), faults);
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        Log(req.remote_addr + " POST " + req.path + " " + command + ": " + outcome + ", " + std::to_string(bytes) +
            " bytes, " + std::to_string(ms.count()) + " ms" + FaultNote(faults));
    }

    // Control requests come from tests on the same machine only.
    void Control(const httplib::Request& req, httplib::Response& res, const std::function<std::string()>& act) {
        if (!IsLoopback(req.remote_addr)) {
            res.status = 403;
            res.set_content("Control requests are accepted from this machine only.\n", "text/plain");
        } else {
            try {
                // GET control routes return documents and POST ones return plain text.
                res.set_content(act(), req.method == "GET" ? "application/xml" : "text/plain");
            } catch (const std::exception& e) {
                res.status = 400;
                res.set_content(std::string(e.what()) + "\n", "text/plain");
            }
        }
        Log(req.remote_addr + " " + req.method + " " + req.path + " " + std::to_string(res.status));
    }

    void Route() {
        // The body is read here rather than by the library, which refuses form bodies above 8 KB
        // (an upload with an attachment is far larger).
        http->Post(R"(/(.*/)?mobile/index\.php)",
                   [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read) {
                       std::string body;
                       read([&body](const char* data, size_t size) {
                           body.append(data, size);
                           return true;
                       });
                       HandleEndpoint(req, body, res);
                   });
        http->Post("/control/faults", [this](const httplib::Request& req, httplib::Response& res) {
            Control(req, res, [&] {
                // The plan is parsed before the lock is taken. An unreadable plan therefore throws
                // with the current plan untouched, and parsing never holds up requests.
                FaultPlan plan = FaultPlan::Parse(req.body);
                std::lock_guard lock(mutex);
                faults = std::move(plan);
                return std::string("ok\n");
            });
        });
        http->Post("/control/expire-sessions", [this](const httplib::Request& req, httplib::Response& res) {
            Control(req, res, [&] {
                std::lock_guard lock(mutex);
                sessions.ExpireAll();
                return std::string("ok\n");
            });
        });
        http->Post("/control/seed", [this](const httplib::Request& req, httplib::Response& res) {
            Control(req, res, [&] {
                std::string what = req.body;
                while (!what.empty() && (what.back() == '\n' || what.back() == '\r')) what.pop_back();
                std::lock_guard lock(mutex);
                if (what == "demo") {
                    dvx::server::SeedDemo(desk, static_cast<int64_t>(std::time(nullptr)));
                } else if (what.rfind("tickets=", 0) == 0) {
                    // std::stoi throws on text that is not a number; Control turns that into a
                    // 400.
                    dvx::server::SeedGenerated(desk, std::stoi(what.substr(8)));
                } else {
                    throw std::invalid_argument("seed with \"demo\" or \"tickets=N\"");
                }
                return std::string("ok\n");
            });
        });
        http->Get("/control/desk", [this](const httplib::Request& req, httplib::Response& res) {
            Control(req, res, [&] {
                std::lock_guard lock(mutex);
                std::vector<const Ticket*> all;
                FetchRequest everything;
                // maxsize at its highest and every ticket id listed, so the document leaves out no
                // ticket and no attachment.
                everything.maxsize = INT64_MAX;
                for (const auto& [id, ticket] : desk.tickets) {
                    all.push_back(&ticket);
                    everything.attachmentsFor.insert(id);
                }
                return RenderDownload(all, everything);
            });
        });
        http->Get("/control/forwards", [this](const httplib::Request& req, httplib::Response& res) {
            Control(req, res, [&] {
                std::lock_guard lock(mutex);
                return ForwardsDocument(desk);
            });
        });
    }
};

HelpDeskServer::HelpDeskServer(ServerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

HelpDeskServer::~HelpDeskServer() { Stop(); }

void HelpDeskServer::Start() {
    // A second Start while the listener thread exists does nothing.
    if (impl_->listener.joinable()) return;
    const ServerOptions& o = impl_->options;
    // A certificate without a key, or a key without a certificate, is refused; HTTPS needs both.
    if (o.tlsCert.empty() != o.tlsKey.empty()) throw std::runtime_error("HTTPS needs both a certificate and a key");
    if (!o.tlsCert.empty()) {
        impl_->http = std::make_unique<httplib::SSLServer>(o.tlsCert.c_str(), o.tlsKey.c_str());
    } else {
        impl_->http = std::make_unique<httplib::Server>();
    }
    if (!impl_->http->is_valid()) throw std::runtime_error("cannot load the TLS certificate or key");
    impl_->http->set_keep_alive_timeout(1);
    // The library's default shares a port with another listener (SO_REUSEPORT); a second server
    // on a taken port must fail instead.
    impl_->http->set_socket_options([](int sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    impl_->Route();
    int port = o.port;
    if (port == 0) {
        // bind_to_any_port returns the chosen port, and the check below treats a non-positive
        // result as failure.
        port = impl_->http->bind_to_any_port(o.host);
    } else if (!impl_->http->bind_to_port(o.host, port)) {
        port = -1;
    }
    if (port <= 0) throw std::runtime_error("cannot listen on " + o.host + ":" + std::to_string(o.port));
    impl_->port = port;
    {
        std::lock_guard lock(impl_->stopMutex);
        // Clears the flag a previous Stop left, so a restarted server's slow answers do not end at
        // once.
        impl_->stopping = false;
    }
    // The thread holds a raw pointer; the server object outlives it because Stop joins the thread
    // before anything is destroyed.
    impl_->listener = std::thread([http = impl_->http.get()] { http->listen_after_bind(); });
    // Stop() only reaches a server that is already in its accept loop.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls for up to 10 seconds and then returns either way.
    while (!impl_->http->is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void HelpDeskServer::Stop() {
    // With no listener running, Stop does nothing, so calling it again, or from the destructor
    // after an explicit Stop, is harmless.
    if (!impl_->listener.joinable()) return;
    {
        std::lock_guard lock(impl_->stopMutex);
        // The flag is set under stopMutex before notify_all, so a waiting tick cannot miss it.
        impl_->stopping = true;
    }
    impl_->stopSignal.notify_all();
    // stop ends the accept loop, which lets listen_after_bind return and the join finish.
    impl_->http->stop();
    impl_->listener.join();
}

int HelpDeskServer::Port() const { return impl_->port; }

std::string HelpDeskServer::Url() const {
    std::string scheme = impl_->options.tlsCert.empty() ? "http" : "https";
    const std::string& host = impl_->options.host;
    std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return scheme + "://" + shown + ":" + std::to_string(impl_->port) + "/";
}

void HelpDeskServer::SeedDemo() {
    std::lock_guard lock(impl_->mutex);
    dvx::server::SeedDemo(impl_->desk, static_cast<int64_t>(std::time(nullptr)));
}

void HelpDeskServer::SeedGenerated(int tickets) {
    std::lock_guard lock(impl_->mutex);
    dvx::server::SeedGenerated(impl_->desk, tickets);
}

void HelpDeskServer::WithDesk(const std::function<void(Desk&)>& use) {
    std::lock_guard lock(impl_->mutex);
    use(impl_->desk);
    // Touch runs after every call, whether or not use changed anything.
    impl_->desk.Touch();
}

void HelpDeskServer::SetFaults(FaultPlan plan) {
    std::lock_guard lock(impl_->mutex);
    impl_->faults = std::move(plan);
}

void HelpDeskServer::ExpireSessions() {
    std::lock_guard lock(impl_->mutex);
    impl_->sessions.ExpireAll();
}

int HelpDeskServer::RequestCount(const std::string& command) const {
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->requestCounts.find(command);
    // A command never requested reads as 0; find does not add an entry the way operator[] would.
    return it == impl_->requestCounts.end() ? 0 : it->second;
}

}  // namespace dvx::server
