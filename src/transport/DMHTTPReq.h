/*
 * Declares an HTTPReq subclass that relays the transport's resolve, connect, upload, download and
 * close notifications to a NetworkEventSink held by pointer.
 */
#pragma once
#include "transport/NetworkEventSink.h"
#include "transport/HTTPReq.h"

namespace DorvexMobile {

// The engine's notifications forwarded to the synchronisation's network sink, when there is one.
class DMHTTPReq : public dvx::HTTPReq {
public:
    // The sink may be null, which silences every notification. It is not owned, so it must stay
    // valid for as long as the request can call back.
    explicit DMHTTPReq(NetworkEventSink* sink, dvx::NetworkPath& path = dvx::DefaultNetworkPath())
        : HTTPReq(path), sink_(sink) {}
    ~DMHTTPReq() override;

    void OnClosingConnection() override;
    void OnConnectionClosed() override;
    void OnConnectedToServer(const dvx::String& address) override;
    void OnConnectingToServer(const dvx::String& address) override;
    void OnResolvingName(const dvx::String& host) override;
    void OnNameResolved(const dvx::String& address) override;
    void OnReceivingResponse() override;
    void OnReservedStatus() override;
    void OnRequestSent(std::uint32_t bytes) override;
    void OnResponseReceived(std::uint32_t bytes) override;
    void OnSendingRequest() override;
    void OnUploadBegin(std::uint32_t totalBytes) override;
    void OnUploadComplete() override;

private:
    // Borrowed and never deleted here. Every forwarding method tests it before use.
    NetworkEventSink* sink_;
};

}  // namespace DorvexMobile
