#pragma once
#include <cstdint>

namespace dvx {

// Status words of a request for a network path to the internet.
enum NetworkPathStatus : std::uint32_t {
    kPathUnknown = 0x00,
    kPathConnected = 0x10,
    kPathDisconnected = 0x20,
    kPathConnectionFailed = 0x21,
    kPathConnectionCanceled = 0x22,
    kPathConnectionDisabled = 0x23,
    kPathNoPathToDestination = 0x24,
    kPathWaitingForPath = 0x25,
    kPathWaitingConnection = 0x40,
    kPathWaitingForResource = 0x41,
    kPathWaitingForNetwork = 0x42,
    kPathWaitingDisconnection = 0x80,
    kPathWaitingConnectionAbort = 0x81,
};

// Brings up a network path before a request. On this platform the network is simply there, so
// the default path answers "connected"; tests inject the other outcomes (tests/support).
class NetworkPath {
public:
    virtual ~NetworkPath() = default;

    // Waits at most timeoutMs for the path service; false when it did not become ready.
    virtual bool WaitUntilReady(std::uint32_t timeoutMs) = 0;
    // Asks for a path; returns a result code (negative as int32 on failure) and fills status.
    virtual std::uint32_t Establish(std::uint32_t timeoutMs, std::uint32_t& status) = 0;
    // Gives a path back; keepCached leaves it up for the next request.
    virtual void Release(bool keepCached) noexcept = 0;
};

// Always connected: the process-wide default.
class ConnectedNetworkPath final : public NetworkPath {
public:
    bool WaitUntilReady(std::uint32_t) override { return true; }
    std::uint32_t Establish(std::uint32_t, std::uint32_t& status) override {
        status = kPathConnected;
        return 0;
    }
    void Release(bool) noexcept override {}
};

NetworkPath& DefaultNetworkPath();

}  // namespace dvx
