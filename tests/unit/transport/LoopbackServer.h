#pragma once
#include <httplib.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace dvx::test {

// A cpp-httplib server on a free loopback port, serving from its own thread for the lifetime of
// the object. Handlers are registered on Http() before Start().
template <typename ServerType = httplib::Server>
class BasicLoopbackServer {
public:
    template <typename... Args>
    explicit BasicLoopbackServer(Args&&... args) : server_(std::forward<Args>(args)...) {}
    BasicLoopbackServer(const BasicLoopbackServer&) = delete;
    BasicLoopbackServer& operator=(const BasicLoopbackServer&) = delete;
    ~BasicLoopbackServer() {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }

    ServerType& Http() { return server_; }

    // Returns once the server accepts: stopping a server whose loop has not begun would leave
    // the loop running for ever.
    void Start() {
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("no loopback port");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!server_.is_running()) {
            if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("server did not start");
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    int Port() const { return port_; }

private:
    ServerType server_;
    std::thread thread_;
    int port_ = 0;
};

using LoopbackServer = BasicLoopbackServer<>;

}  // namespace dvx::test
