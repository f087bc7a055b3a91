#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

namespace dvx {

class HTTPReq;

// What the requests of one synchronisation share: the TLS session and the resolved names, so
// that a sync over HTTPS makes one full handshake and resumes it for the other requests.
// Connections are not shared: the server closes each one after its answer (HTTP/1.0), and an
// upload retried on a connection the server had just closed could deliver the queue twice.
// Its requests may run on different threads, one after the other or at once.
class TransferShare {
public:
    TransferShare();
    TransferShare(const TransferShare&) = delete;
    TransferShare& operator=(const TransferShare&) = delete;
    ~TransferShare();

    // TLS handshakes of its requests so far: full ones, and those that resumed a session.
    std::uint32_t FullHandshakes() const noexcept { return full_.load(); }
    std::uint32_t ResumedHandshakes() const noexcept { return resumed_.load(); }

private:
    friend class HTTPReq;
    struct Share;

    // Null when libcurl could not make one: the requests then go unshared.
    void* Handle() const noexcept;
    void NoteHandshake(bool resumed) noexcept { ++(resumed ? resumed_ : full_); }

    std::unique_ptr<Share> share_;
    std::atomic<std::uint32_t> full_{0};
    std::atomic<std::uint32_t> resumed_{0};
};

}  // namespace dvx
