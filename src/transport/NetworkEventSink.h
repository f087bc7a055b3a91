#pragma once
#include <cstdint>

#include "core/String.h"

namespace DorvexMobile {

// What a request tells about its way through the network. Called on the requesting thread. The
// defaults do nothing so that a sink only overrides what it shows.
class NetworkEventSink {
public:
    virtual ~NetworkEventSink() = default;

    virtual void OnRequestStart() {}
    virtual void OnRequestingConnection() {}
    virtual void OnConnecting(const dvx::String& /*info*/) {}
    virtual void OnConnected(const dvx::String& /*info*/) {}
    virtual void OnResolving(const dvx::String& /*host*/) {}
    virtual void OnResolved(const dvx::String& /*address*/) {}
    // Not clamped: a download may report more than 100 percent.
    virtual void OnProgress(std::uint64_t /*total*/, std::uint64_t /*done*/, std::int64_t /*percent*/) {}
    virtual void OnSending() {}
    virtual void OnBytesSent(std::uint64_t /*bytes*/) {}
    virtual void OnReceiving() {}
    virtual void OnBytesReceived(std::uint64_t /*bytes*/) {}
    virtual void OnClosing() {}
    virtual void OnClosed() {}
    virtual void OnUploadStart(std::uint64_t /*totalBytes*/) {}
    virtual void OnUploadEnd() {}
};

}  // namespace DorvexMobile
