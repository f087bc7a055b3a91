#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/Event.h"
#include "core/String.h"
#include "transport/NetworkPath.h"
#include "transport/RequestBody.h"
#include "transport/TransferShare.h"

namespace dvx {

// One HTTP POST exchange over libcurl, used in this order: construction, EstablishConnection,
// Connect, SendRequest, GetContentLength and Read until 0, CloseRequest, destruction. The
// request is HTTP/1.0 with agent "dm", form-encoded, sent in blocks of at most 2048 bytes with
// the cancel event tested before each block and, unless CancelOnlyWhileSending, while the server
// is awaited. Every step of the exchange is announced through
// the On... operations, which run on the calling thread inside the blocking calls; a subclass
// overrides the ones it shows. HTTPS peers are verified against the system's trust store plus
// the bundle named by DORVEX_CA_BUNDLE. An object belongs to one thread.
class HTTPReq {
public:
    static constexpr std::size_t kBlockSize = 2048;

    explicit HTTPReq(NetworkPath& path = DefaultNetworkPath());
    HTTPReq(const HTTPReq&) = delete;
    HTTPReq& operator=(const HTTPReq&) = delete;
    virtual ~HTTPReq();

    // Asks the network path for a connection to the internet; raises Exception with the
    // path's text when there is none. The URL is not used.
    virtual bool EstablishConnection(const String& url);
    // Names the server. False for a host name that cannot be used; FormatLastError says why.
    virtual bool Connect(const String& host, std::uint16_t port, const String& user, const String& password);
    // Posts body (as UTF-8) to path. Returns true also when the cancel event stopped the
    // upload or the wait for the answer: the caller tests the event afterwards. Raises
    // NetworkException on failure. Read gives 0 once the event is set.
    virtual bool SendRequest(const String& path, const String& body, bool secure, const Event* cancel);
    // The same with a body already in the bytes that are sent; it is held until CloseRequest.
    bool SendRequest(const String& path, RequestBody body, bool secure, const Event* cancel);
    // The requests that follow use the share (null: none); it must outlive this object.
    void ShareWith(TransferShare* share) noexcept;
    // From the next SendRequest on, the cancel event is tested only before each block of the body:
    // once the last block is handed over the server may act on the request, so its answer is
    // awaited (the stall limit still ends the wait) and read whole.
    void CancelOnlyWhileSending(bool only) noexcept;
    // After SendRequest: the whole body was handed to the connection (the server may have it).
    bool BodySent() const noexcept;
    // After SendRequest or Read: the cancel event stopped the exchange.
    bool WasCanceled() const noexcept;
    // Up to size bytes of the answer; 0 at its end, on failure and after CloseRequest.
    virtual std::uint32_t Read(void* buffer, std::uint32_t size);
    // The answer's declared length, 0 when unknown.
    virtual std::uint32_t GetContentLength();
    // The answer's HTTP status code, 0 before an answer head arrived.
    long GetResponseCode() const;
    virtual void CloseRequest();
    // The last failure's code and text (libcurl's own words, with the details it knows).
    virtual std::uint32_t FormatLastError(String& message);

    // Notifications, in the engine's slot order.
    virtual void OnClosingConnection() {}
    virtual void OnConnectionClosed() {}
    virtual void OnConnectedToServer(const String& /*address*/) {}
    virtual void OnConnectingToServer(const String& /*address*/) {}
    virtual void OnResolvingName(const String& /*host*/) {}
    virtual void OnNameResolved(const String& /*address*/) {}
    virtual void OnReceivingResponse() {}
    virtual void OnReservedStatus() {}  // nothing is ever routed here
    virtual void OnRequestSent(std::uint32_t /*bytes*/) {}
    virtual void OnResponseReceived(std::uint32_t /*bytes*/) {}
    virtual void OnSendingRequest() {}
    virtual void OnUploadBegin(std::uint32_t /*totalBytes*/) {}
    virtual void OnUploadComplete() {}

    // libcurl code of the last failure (0 when none) and, when libcurl said more, its detail.
    std::uint32_t LastErrorCode() const noexcept;
    const String& LastErrorDetail() const noexcept;

private:
    struct Transfer;
    friend struct Transfer;

    NetworkPath& path_;
    bool pathHeld_ = false;
    std::unique_ptr<Transfer> transfer_;
};

}  // namespace dvx
