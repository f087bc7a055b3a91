/*
 * Implements HTTPReq over libcurl's multi interface, driving one easy handle per request from the
 * caller's thread. The private Transfer holds all per-request state and is the user pointer of
 * every libcurl callback. Those callbacks feed the body in blocks, buffer answer bytes and turn
 * libcurl's events into the On... notifications, keeping any exception until libcurl has returned.
 * SendRequest pumps the multi handle until the body is out and the answer's head is in, or until
 * the transfer ends or is canceled. Read then drains the buffered bytes, resuming a paused
 * transfer or pumping again when the buffer runs dry.
 */
#include "transport/HTTPReq.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "core/Exception.h"
#include "core/ResultCodes.h"
#include "transport/NetworkException.h"

namespace dvx {
namespace {

// This variable is read at each SendRequest. When it is unset or empty, only the system's trust
// store is used.
constexpr const char* kCaBundleVariable = "DORVEX_CA_BUNDLE";
// The network path gets this many milliseconds both to become ready and to establish a connection.
constexpr std::uint32_t kPathWaitMs = 30000;
// Answer bytes held ahead of Read before the transfer is paused.
constexpr std::size_t kPendingLimit = 256 * 1024;
// A server that sends nothing at all for this long is given up on.
constexpr long kStallSeconds = 120;
constexpr long kConnectTimeoutSeconds = 60;
// Poll timeouts. With a cancel event, a set event is noticed at most about 50 ms plus one perform
// round later.
constexpr int kIdlePollMs = 1000;
constexpr int kCancelPollMs = 50;

// curl_global_init must run once per process before any handle is made. The once_flag ensures this
// even when requests are built on several threads.
void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// These deleters let unique_ptr release libcurl objects. An easy handle still in a multi handle
// must be removed first, which Close does before resetting it.
struct EasyDeleter {
    void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
};
struct MultiDeleter {
    void operator()(CURLM* handle) const noexcept { curl_multi_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};

// A host name, an IPv4 address or a bracketed IPv6 address. Anything else (a "host:port" or a
// scheme in capitals left in the host text) is refused rather than sent somewhere unintended.
bool UsableHost(std::u16string_view host) {
    // For the bracketed form, at least one character is needed between the brackets, and only hex
    // digits, colons and dots are accepted. "[::1]" passes, while "[]" fails the size test. A
    // plain host rejects ':', so "example.org:8080" is refused.
    if (host.empty()) return false;
    if (host.front() == u'[') {
        if (host.size() < 3 || host.back() != u']') return false;
        return std::all_of(host.begin() + 1, host.end() - 1, [](char16_t c) {
            return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F') || c == u':' ||
                   c == u'.';
        });
    }
    return std::all_of(host.begin(), host.end(), [](char16_t c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'-' ||
               c == u'.' || c == u'_' || c >= 0x80;
    });
}

// The buffer fits the longest IPv6 text. Any other family leaves it zeroed, which yields an empty
// String.
String AddressText(const sockaddr* address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address->sa_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    } else if (address->sa_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
    }
    return String::FromUtf8(text);
}

}  // namespace

// Per-request state, kept alive across requests by HTTPReq. owner lets the static callbacks reach
// the virtual notifications.
struct HTTPReq::Transfer {
    explicit Transfer(HTTPReq& req) : owner(req) {}

    HTTPReq& owner;
    std::unique_ptr<CURLM, MultiDeleter> session;
    std::unique_ptr<CURL, EasyDeleter> request;
    std::unique_ptr<curl_slist, ListDeleter> headers;
    // True while the easy handle is in the multi handle. Close must remove it before the handle is
    // reset.
    bool added = false;
    std::string host;
    std::uint16_t port = 0;
    std::string url;
    std::string caBundle;
    TransferShare* share = nullptr;
    bool secure = false;

    RequestBody body;
    // These are views into body's storage, so they are valid only while body keeps it. Close
    // clears them together.
    std::vector<std::string_view> pieces;  // the body's, read in turn
    std::size_t piece = 0;
    std::size_t pieceOffset = 0;
    std::size_t bodySize = 0;
    // Counts the body bytes given to libcurl. Once it equals bodySize, the whole body is out,
    // which BodySent, CancelSeen and OnRead depend on.
    std::size_t handedOver = 0;
    const Event* cancel = nullptr;
    bool cancelOnlyWhileSending = false;
    bool canceled = false;
    // libcurl's upload count at the last report. It lets OnRequestSent receive only the growth.
    std::uint64_t reportedUpload = 0;
    bool requestStarted = false;
    bool uploadReported = false;
    bool receiving = false;
    // Set by the blank line ending a final head (status 200 or above) or by the first body byte.
    bool headDone = false;
    bool done = false;
    CURLcode doneCode = CURLE_OK;

    // Holds answer bytes taken from OnWrite but not yet read. Read consumes them from
    // pendingOffset on.
    std::vector<char> pending;
    std::size_t pendingOffset = 0;
    bool paused = false;

    std::exception_ptr failure;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    std::uint32_t lastCode = 0;
    String lastDetail;

    // Runs a notification inside a libcurl callback. An exception cannot cross libcurl: it is
    // kept, the transfer is stopped, and it is raised again once libcurl has returned.
    template <typename F>
    bool Notify(F&& notify) {
        // Once a failure is kept, later notifications are skipped and report false, so every
        // callback keeps aborting the transfer.
        if (failure) return false;
        try {
            notify();
            return true;
        } catch (...) {
            failure = std::current_exception();
            return false;
        }
    }

    void RaiseKeptFailure() {
        // std::exchange clears the kept failure, so it is raised only once.
        if (failure) std::rethrow_exception(std::exchange(failure, nullptr));
    }

    // If libcurl reports 6144 bytes uploaded after 2048 were already reported, OnRequestSent
    // receives 4096 and reportedUpload becomes 6144.
    void ReportUpload() {
        curl_off_t uploaded = 0;
        if (!request || curl_easy_getinfo(request.get(), CURLINFO_SIZE_UPLOAD_T, &uploaded) != CURLE_OK) return;
        const auto now = static_cast<std::uint64_t>(uploaded);
        if (now > reportedUpload) {
            const auto delta = static_cast<std::uint32_t>(now - reportedUpload);
            reportedUpload = now;
            Notify([&] { owner.OnRequestSent(delta); });
        }
    }

    bool CancelSeen() {
        // A set event is latched into canceled, so a later reset of the event does not undo it.
        // Under CancelOnlyWhileSending, once the whole body is handed over, only a cancel already
        // latched counts.
        if (cancelOnlyWhileSending && handedOver == bodySize) return canceled;  // no cancel point after the body
        if (cancel && cancel->IsSet()) canceled = true;
        return canceled;
    }

    void SetFailure(CURLcode code) {
        // errorBuffer is filled by libcurl through CURLOPT_ERRORBUFFER. Copying it lets
        // FormatLastError prefer libcurl's own detail.
        lastCode = static_cast<std::uint32_t>(code);
        lastDetail = String::FromUtf8(errorBuffer);
    }

    // One round of work: lets libcurl move bytes, then notes a finished transfer.
    void Pump() {
        int running = 0;
        // Completion is learned only from a CURLMSG_DONE for this request's easy handle, not from
        // the running count.
        curl_multi_perform(session.get(), &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(session.get(), &left)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == request.get()) {
                done = true;
                doneCode = message->data.result;
                if (doneCode != CURLE_OK) SetFailure(doneCode);
            }
        }
    }

    // Waits for the socket unless there is something to do already. With a cancel event the
    // wait is short: nothing wakes the poll when the event is set.
    void Wait() {
        // No poll happens when the transfer has ended, is paused or still has unread bytes, since
        // none of these needs the socket.
        if (!done && !paused && pendingOffset == pending.size()) {
            curl_multi_poll(session.get(), nullptr, 0, cancel ? kCancelPollMs : kIdlePollMs, nullptr);
        }
    }

    // Continuing may make libcurl call OnWrite at once with the bytes it held back.
    void Resume() {
        paused = false;
        curl_easy_pause(request.get(), CURLPAUSE_CONT);
    }

    // Resets only request-level state, so the multi session survives for the next Connect.
    void Close() noexcept {
        if (request && added) curl_multi_remove_handle(session.get(), request.get());
        added = false;
        request.reset();
        headers.reset();
        pending = {};
        pendingOffset = 0;
        paused = false;
        pieces = {};
        body.Clear();
    }

    // Copies the next count bytes of the body.
    void TakeBody(char* out, std::size_t count) {
        // count must not exceed the bytes left, and the copy may span pieces. With pieces of 1500
        // and 1000 bytes and count 2048, it takes 1500 then 548, leaving piece 1 at offset 548.
        for (std::size_t n = 0; n < count;) {
            const std::string_view from = pieces[piece];
            const std::size_t take = std::min(count - n, from.size() - pieceOffset);
            std::memcpy(out + n, from.data() + pieceOffset, take);
            n += take;
            pieceOffset += take;
            if (pieceOffset == from.size()) {
                ++piece;
                pieceOffset = 0;
            }
        }
        handedOver += count;
    }

    // Hands over as many blocks as libcurl has room for, testing the cancel event before each:
    // one block per call would cost a round of the transfer loop for every 2 KB of a large upload.
    static size_t OnRead(char* buffer, size_t size, size_t count, void* self) {
        // With room 16384 and 5000 bytes left, it copies blocks of 2048, 2048 and 904. With room
        // 1000 and nothing copied yet, it copies 1000 bytes of a block. A cancel aborts only if
        // nothing was copied in this call, and returning 0 ends the body.
        auto& t = *static_cast<Transfer*>(self);
        const std::size_t room = size * count;
        std::size_t n = 0;
        while (t.handedOver < t.bodySize) {
            if (t.cancel && t.cancel->IsSet()) {
                t.canceled = true;
                return n != 0 ? n : CURL_READFUNC_ABORT;
            }
            const std::size_t block = std::min(kBlockSize, t.bodySize - t.handedOver);
            const std::size_t fits = std::min(block, room - n);
            // A part of a block only when not even one whole block fits.
            if (fits == 0 || (fits < block && n != 0)) break;
            t.TakeBody(buffer + n, fits);
            n += fits;
        }
        return n;
    }

    // Also runs while libcurl waits on a silent server, so a cancel is honoured there too and
    // not only between blocks.
    static int OnTransferInfo(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        auto& t = *static_cast<Transfer*>(self);
        t.ReportUpload();
        // Any nonzero return makes libcurl abort the transfer, which covers a kept exception as
        // well as a cancel.
        return t.failure || t.CancelSeen() ? 1 : 0;
    }

    static size_t OnHeader(char* line, size_t size, size_t count, void* self) {
        auto& t = *static_cast<Transfer*>(self);
        const std::size_t length = size * count;
        // Announces the answer once per request, at its first header line. Returning 0 makes
        // libcurl treat the header as an error.
        if (!t.receiving) {
            t.receiving = true;
            if (!t.Notify([&] { t.owner.OnReceivingResponse(); })) return 0;
        }
        // libcurl passes each header line with its line ending, so a line holding only CRLF or LF
        // ends a head.
        const bool blank = (length == 2 && line[0] == '\r') || (length == 1 && line[0] == '\n');
        if (blank) {
            long code = 0;
            curl_easy_getinfo(t.request.get(), CURLINFO_RESPONSE_CODE, &code);
            if (code >= 200) t.headDone = true;  // an interim 1xx head is followed by the real one
        }
        return length;
    }

    static size_t OnWrite(char* data, size_t size, size_t count, void* self) {
        auto& t = *static_cast<Transfer*>(self);
        const std::size_t length = size * count;
        // Pauses once 256 KB are unread. libcurl keeps this chunk and delivers it again after
        // Resume, so no bytes are lost. The limit is checked before appending, so pending can
        // exceed it by one chunk.
        if (t.pending.size() - t.pendingOffset >= kPendingLimit) {
            t.paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        // Body data proves the head is over.
        t.headDone = true;
        t.pending.insert(t.pending.end(), data, data + length);
        // Returning 0 tells libcurl the write failed, which ends the transfer.
        if (!t.Notify([&] { t.owner.OnResponseReceived(static_cast<std::uint32_t>(length)); })) return 0;
        return length;
    }

    // libcurl resolved the name itself, so this is the first point where the address is known.
    // Both resolved and connecting are announced here, once for each address tried.
    static curl_socket_t OnOpenSocket(void* self, curlsocktype, curl_sockaddr* address) {
        auto& t = *static_cast<Transfer*>(self);
        const String text = AddressText(&address->addr);
        if (!t.Notify([&] {
                t.owner.OnNameResolved(text);
                t.owner.OnConnectingToServer(text);
            })) {
            return CURL_SOCKET_BAD;
        }
        // SOCK_CLOEXEC keeps the socket from being inherited by child processes.
        const int fd = socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
        return fd < 0 ? CURL_SOCKET_BAD : fd;
    }

    static int OnCloseSocket(void* self, curl_socket_t fd) {
        auto& t = *static_cast<Transfer*>(self);
        // The socket is closed even when a notification throws. The exception is kept for later.
        t.Notify([&] { t.owner.OnClosingConnection(); });
        const int rc = close(fd);
        t.Notify([&] { t.owner.OnConnectionClosed(); });
        return rc;
    }

    // The handshake is over when the request is about to go out.
    void NoteHandshake() {
        // Reports only for HTTPS with a share, and only when libcurl runs on OpenSSL and exposes
        // its SSL object. The report says whether the TLS session was resumed.
        if (!secure || !share) return;
        const curl_tlssessioninfo* info = nullptr;
        if (curl_easy_getinfo(request.get(), CURLINFO_TLS_SSL_PTR, &info) != CURLE_OK || !info ||
            info->backend != CURLSSLBACKEND_OPENSSL || !info->internals) {
            return;
        }
        share->NoteHandshake(SSL_session_reused(static_cast<SSL*>(info->internals)) == 1);
    }

    // libcurl calls this once the connection (and TLS, if any) is up, just before the request goes
    // out. requestStarted marks that point for BodySent and the upload-complete test.
    static int OnRequestReady(void* self, char* primaryAddress, char*, int, int) {
        auto& t = *static_cast<Transfer*>(self);
        t.requestStarted = true;
        t.NoteHandshake();
        // primaryAddress may be null, which gives an empty address.
        const String text = String::FromUtf8(primaryAddress ? primaryAddress : "");
        const bool ok = t.Notify([&] {
            t.owner.OnConnectedToServer(text);
            t.owner.OnSendingRequest();
        });
        return ok ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
    }

    // Adds the bundle named by the environment to the trust store that already holds the
    // system's authorities.
    static CURLcode OnTlsContext(CURL*, void* context, void* self) {
        auto& t = *static_cast<Transfer*>(self);
        // This callback is installed only when a bundle is named. An unreadable file fails the
        // handshake with CURLE_SSL_CACERT_BADFILE.
        if (t.caBundle.empty()) return CURLE_OK;
        X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(context));
        if (!store || X509_STORE_load_file(store, t.caBundle.c_str()) != 1) return CURLE_SSL_CACERT_BADFILE;
        return CURLE_OK;
    }
};

// One multi session is made here and reused by every request of this object.
HTTPReq::HTTPReq(NetworkPath& path) : path_(path), transfer_(std::make_unique<Transfer>(*this)) {
    InitCurlOnce();
    // A session that cannot be opened is not reported here: Connect fails on it.
    transfer_->session.reset(curl_multi_init());
}

HTTPReq::~HTTPReq() {
    // Close must come first, because the easy handle has to leave the multi handle before the
    // multi handle is cleaned up.
    transfer_->Close();
    transfer_->session.reset();
    // Releasing with caching keeps the path up for the next request, held or not.
    path_.Release(true);
}

bool HTTPReq::EstablishConnection(const String&) {
    // Releases the path held from an earlier call before asking again, so holds do not pile up.
    if (pathHeld_) {
        path_.Release(true);
        pathHeld_ = false;
    }
    if (!path_.WaitUntilReady(kPathWaitMs)) Raise(kNetworkSource, 54, u"Connection Manager is unavailable.", E_FAIL);

    std::uint32_t status = 0;
    const std::uint32_t result = path_.Establish(kPathWaitMs, status);
    // A negative result is a failure. The path's status is shown in hex as detail.
    if (static_cast<std::int32_t>(result) < 0) {
        String text;
        text.Format(u"Unable to access the appropriate network connection.\nError: 0x%08X", status);
        Raise(kNetworkSource, 74, text.View(), result);
    }
    pathHeld_ = true;

    // Statuses that can follow a nonnegative result and still leave no usable connection, each
    // with the text raised for it.
    struct Refusal {
        std::uint32_t status;
        std::int32_t line;
        const char16_t* text;
    };
    static constexpr Refusal kRefusals[] = {
        {kPathUnknown, 85, u"The status of the requested connection is unknown."},
        {kPathDisconnected, 101, u"The requested connection has been disconnected."},
        {kPathConnectionFailed, 150, u"The request for a network connection failed."},
        {kPathConnectionCanceled, 158, u"The request to connect was aborted by the user."},
        {kPathNoPathToDestination, 142, u"No path to the destination could be found."},
        {kPathWaitingForPath, 109, u"A path to the destination exists, but is not presently available."},
        {kPathWaitingConnection, 166, u"The device is still waiting to connect."},
        {kPathWaitingForResource, 117, u"Another application is using resources that this connection requires."},
        {kPathWaitingForNetwork, 133, u"The device is waiting for a task with a higher priority to connect."},
        {kPathWaitingDisconnection, 182, u"The connection is being brought down."},
        {kPathWaitingConnectionAbort, 174, u"The device is aborting the connection attempt."},
    };
    for (const Refusal& refusal : kRefusals) {
        if (refusal.status == status) Raise(kNetworkSource, refusal.line, refusal.text, E_FAIL);
    }
    return true;  // connected, and every status the table does not name
}

// Closes any earlier request, so its unread answer is lost. User and password are ignored.
// lastCode records the reason for a false return, for FormatLastError.
bool HTTPReq::Connect(const String& host, std::uint16_t port, const String&, const String&) {
    Transfer& t = *transfer_;
    t.Close();
    t.lastDetail.Clear();
    if (!t.session) {
        t.lastCode = CURLE_FAILED_INIT;
        return false;
    }
    // The host is checked before curl_easy_init, so a refused host leaves no request and a later
    // SendRequest throws.
    if (!UsableHost(host.View())) {
        t.lastCode = CURLE_URL_MALFORMAT;
        return false;
    }
    t.request.reset(curl_easy_init());
    if (!t.request) {
        t.lastCode = CURLE_FAILED_INIT;
        return false;
    }
    t.host = host.ToUtf8();
    t.port = port;
    t.lastCode = 0;
    return true;
}

bool HTTPReq::SendRequest(const String& path, const String& body, bool secure, const Event* cancel) {
    RequestBody bytes;
    try {
        bytes.SetHead(body.ToUtf8());
    } catch (const std::bad_alloc&) {
        // The size estimate is 3 bytes per UTF-16 unit, the most one unit can need in UTF-8. A
        // body of 1000 units is reported as 3000 bytes.
        const String text = AllocationFailureText(body.Length() * 3);
        throw NetworkException(251, text.View(), E_OUTOFMEMORY, false);
    }
    return SendRequest(path, std::move(bytes), secure, cancel);
}

bool HTTPReq::SendRequest(const String& path, RequestBody body, bool secure, const Event* cancel) {
    Transfer& t = *transfer_;
    if (!t.request) throw NetworkException(221, u"HttpOpenRequest() failed", CURLE_FAILED_INIT, true);
    CURL* request = t.request.get();

    t.url = (secure ? "https://" : "http://") + t.host + ":" + std::to_string(t.port) +
            (path.IsEmpty() ? std::string("/") : path.ToUtf8());
    const char* bundle = std::getenv(kCaBundleVariable);
    t.caBundle = bundle ? bundle : "";
    t.errorBuffer[0] = '\0';

    // After the first failing option, later ones are skipped and configured stays false. This is
    // checked after the options and again after the size.
    bool configured = true;
    auto set = [&](CURLoption option, auto value) {
        if (configured && curl_easy_setopt(request, option, value) != CURLE_OK) configured = false;
    };
    set(CURLOPT_URL, t.url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    set(CURLOPT_USERAGENT, "dm");
    // No CURLOPT_PROXY: http_proxy, https_proxy, ALL_PROXY and no_proxy choose the route, as they
    // do for curl.
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_FORBID_REUSE, 1L);
    set(CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    set(CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    set(CURLOPT_ERRORBUFFER, t.errorBuffer);
    // NoteHandshake reads this flag to decide whether a TLS session exists.
    t.secure = secure;
    if (t.share && t.share->Handle()) set(CURLOPT_SHARE, static_cast<CURLSH*>(t.share->Handle()));
    // Both the peer certificate and the host name are verified. The extra-bundle callback is added
    // only when a bundle is named.
    if (secure) {
        set(CURLOPT_SSL_VERIFYPEER, 1L);
        set(CURLOPT_SSL_VERIFYHOST, 2L);
        if (!t.caBundle.empty()) {
            set(CURLOPT_SSL_CTX_FUNCTION, &Transfer::OnTlsContext);
            set(CURLOPT_SSL_CTX_DATA, &t);
        }
    }
    set(CURLOPT_POST, 1L);
    set(CURLOPT_READFUNCTION, &Transfer::OnRead);
    set(CURLOPT_READDATA, &t);
    set(CURLOPT_WRITEFUNCTION, &Transfer::OnWrite);
    set(CURLOPT_WRITEDATA, &t);
    set(CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    set(CURLOPT_HEADERDATA, &t);
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_XFERINFOFUNCTION, &Transfer::OnTransferInfo);
    set(CURLOPT_XFERINFODATA, &t);
    set(CURLOPT_OPENSOCKETFUNCTION, &Transfer::OnOpenSocket);
    set(CURLOPT_OPENSOCKETDATA, &t);
    set(CURLOPT_CLOSESOCKETFUNCTION, &Transfer::OnCloseSocket);
    set(CURLOPT_CLOSESOCKETDATA, &t);
    set(CURLOPT_PREREQFUNCTION, &Transfer::OnRequestReady);
    set(CURLOPT_PREREQDATA, &t);
    if (!configured) throw NetworkException(221, u"HttpOpenRequest() failed", CURLE_FAILED_INIT, true);

    curl_slist* list = nullptr;
    // The empty "Expect:" stops libcurl from sending Expect: 100-continue. On a failed append, the
    // partial list is freed before throwing.
    for (const char* header : {"Accept: */*", "Content-Type: application/x-www-form-urlencoded", "Expect:"}) {
        curl_slist* grown = curl_slist_append(list, header);
        if (!grown) {
            curl_slist_free_all(list);
            throw NetworkException(229, u"HttpAddRequestHeaders() failed", CURLE_OUT_OF_MEMORY, true);
        }
        list = grown;
    }
    t.headers.reset(list);
    set(CURLOPT_HTTPHEADER, list);

    // The body is moved into Transfer, so the views in pieces stay valid until Close.
    t.body = std::move(body);
    t.pieces = t.body.Pieces();
    t.piece = t.pieceOffset = 0;
    t.bodySize = t.body.Size();
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.bodySize));
    if (!configured) throw NetworkException(221, u"HttpOpenRequest() failed", CURLE_FAILED_INIT, true);

    // State is reset before the handle is added, because callbacks may run at the first perform.
    t.handedOver = 0;
    t.cancel = cancel;
    t.canceled = false;
    t.reportedUpload = 0;
    t.requestStarted = t.uploadReported = t.receiving = t.headDone = t.done = false;
    t.doneCode = CURLE_OK;

    // Both run synchronously on this thread before the transfer starts, so an exception from them
    // leaves the handle not yet added.
    OnUploadBegin(static_cast<std::uint32_t>(t.bodySize));
    OnResolvingName(String::FromUtf8(t.host));

    if (curl_multi_add_handle(t.session.get(), request) != CURLM_OK) {
        throw NetworkException(285, u"HttpSendRequestEx() failed", CURLE_FAILED_INIT, true);
    }
    t.added = true;

    // Until the body is out and the answer's head is in, or the exchange is over.
    for (;;) {
        t.Pump();
        t.ReportUpload();
        t.RaiseKeptFailure();
        // Upload completion is announced once the request has started, libcurl has counted every
        // byte and all bytes were handed over. For an empty body, this happens as soon as
        // requestStarted is set.
        if (!t.uploadReported && !t.canceled && t.requestStarted && t.reportedUpload == t.bodySize &&
            t.handedOver == t.bodySize) {
            t.uploadReported = true;
            OnUploadComplete();
        }
        // The loop stops when the transfer ends, a cancel is seen, or the head is in and the
        // upload is reported.
        if (t.done || t.CancelSeen() || (t.headDone && t.uploadReported)) break;
        t.Wait();
    }
    if (t.canceled) return true;  // the caller tests the event and reports the cancellation
    // Only a failure before any head throws, with the text chosen by whether body bytes were
    // handed over. A later failure shows up as Read returning 0.
    if (t.done && t.doneCode != CURLE_OK && !t.headDone) {
        const bool writing = t.handedOver > 0;
        throw NetworkException(writing ? 306 : 285, writing ? u"InternetWriteFile() failed" : u"HttpSendRequestEx() failed",
                               static_cast<std::uint32_t>(t.doneCode), true);
    }
    return true;
}

void HTTPReq::ShareWith(TransferShare* share) noexcept { transfer_->share = share; }

// This takes effect through CancelSeen from the next check on.
void HTTPReq::CancelOnlyWhileSending(bool only) noexcept { transfer_->cancelOnlyWhileSending = only; }

bool HTTPReq::BodySent() const noexcept {
    const Transfer& t = *transfer_;
    return t.requestStarted && t.handedOver == t.bodySize;
}

bool HTTPReq::WasCanceled() const noexcept { return transfer_->canceled; }

std::uint32_t HTTPReq::Read(void* buffer, std::uint32_t size) {
    Transfer& t = *transfer_;
    // Returns 0 with no request, after CloseRequest, or when size is 0.
    if (!t.request || !t.added || size == 0) return 0;
    for (;;) {
        if (t.pendingOffset < t.pending.size()) {
            const std::size_t n = std::min<std::size_t>(size, t.pending.size() - t.pendingOffset);
            std::memcpy(buffer, t.pending.data() + t.pendingOffset, n);
            t.pendingOffset += n;
            // The buffer is emptied once fully read, so it does not grow across the whole answer.
            if (t.pendingOffset == t.pending.size()) {
                t.pending.clear();
                t.pendingOffset = 0;
            }
            return static_cast<std::uint32_t>(n);
        }
        if (t.paused) {
            t.Resume();  // may deliver the held-back bytes at once
            t.RaiseKeptFailure();
            continue;
        }
        // Reached only when nothing is buffered, so every received byte is read before a 0.
        if (t.done || t.CancelSeen()) return 0;
        t.Pump();
        t.RaiseKeptFailure();
        t.Wait();
    }
}

std::uint32_t HTTPReq::GetContentLength() {
    const Transfer& t = *transfer_;
    // libcurl gives -1 when no length was declared. A declared 5 GB is clamped to 4294967295.
    curl_off_t length = -1;
    if (!t.request || curl_easy_getinfo(t.request.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK ||
        length <= 0) {
        return 0;
    }
    return static_cast<std::uint32_t>(std::min<curl_off_t>(length, UINT32_MAX));
}

long HTTPReq::GetResponseCode() const {
    const Transfer& t = *transfer_;
    long code = 0;
    if (t.request) curl_easy_getinfo(t.request.get(), CURLINFO_RESPONSE_CODE, &code);
    return code;
}

// The session and the network path are kept for the next request.
void HTTPReq::CloseRequest() { transfer_->Close(); }

std::uint32_t HTTPReq::FormatLastError(String& message) {
    const Transfer& t = *transfer_;
    // libcurl's detail is preferred. Otherwise the system text for the code is used.
    message = t.lastDetail.IsEmpty() ? SystemErrorText(t.lastCode, true) : t.lastDetail;
    return t.lastCode;
}

std::uint32_t HTTPReq::LastErrorCode() const noexcept { return transfer_->lastCode; }

const String& HTTPReq::LastErrorDetail() const noexcept { return transfer_->lastDetail; }

}  // namespace dvx
