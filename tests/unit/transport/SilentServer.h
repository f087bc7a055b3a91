#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "core/Event.h"

namespace dvx::test {

// A loopback port whose connections the kernel accepts and nobody ever answers: a server that
// took the request and went quiet.
class SilentServer {
public:
    SilentServer() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(fd_, 8) != 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            if (fd_ >= 0) close(fd_);
            throw std::runtime_error("no loopback port");
        }
        port_ = ntohs(address.sin_port);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    ~SilentServer() { close(fd_); }

    std::uint16_t Port() const { return port_; }

private:
    int fd_;
    std::uint16_t port_ = 0;
};

// Sets the event from another thread a little later, as the user's Cancel does.
class LateCancel {
public:
    explicit LateCancel(Event event, std::chrono::milliseconds after = std::chrono::milliseconds(200))
        : thread_([event, after]() mutable {
              std::this_thread::sleep_for(after);
              event.Set();
          }) {}
    LateCancel(const LateCancel&) = delete;
    LateCancel& operator=(const LateCancel&) = delete;
    ~LateCancel() { thread_.join(); }

private:
    std::thread thread_;
};

}  // namespace dvx::test
