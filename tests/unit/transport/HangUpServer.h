/*
 * Acts as a loopback server that takes one connection. A thread accepts it, reads the request
 * through ReadRequest, sends the head and the first `sent` bytes of the body, then closes. When
 * `reset` is true, a zero SO_LINGER makes that close send a reset instead of a normal end. The
 * destructor shuts the listening socket so a thread still blocked in accept returns, then joins
 * the thread.
 */
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <thread>

namespace dvx::test {

// Answers one request with a head promising `promised` body bytes, sends `sent` of them and
// hangs up: closed cleanly, or reset (a crashed server or a dropped link).
class HangUpServer {
public:
    HangUpServer(std::string head, std::string body, std::size_t sent, bool reset)
        : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // Port 0 in the zeroed address lets the system pick a free port, and getsockname reads the
        // chosen one back into address.
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(fd_, 1) != 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            if (fd_ >= 0) close(fd_);
            throw std::runtime_error("no loopback port");
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this, head = std::move(head), body = std::move(body), sent, reset] {
            const int client = accept(fd_, nullptr, nullptr);
            if (client < 0) return;
            ReadRequest(client);
            // substr clamps: with a 10-byte body, sent 4 gives the head plus 4 body bytes, and
            // sent 20 gives the whole body.
            const std::string out = head + body.substr(0, sent);
            for (std::size_t at = 0; at < out.size();) {
                // MSG_NOSIGNAL turns a peer that has already gone into an error return instead of
                // SIGPIPE. The loop resends after partial writes and stops on any error.
                const ssize_t n = send(client, out.data() + at, out.size() - at, MSG_NOSIGNAL);
                if (n <= 0) break;
                at += static_cast<std::size_t>(n);
            }
            if (reset) {
                const linger abort{1, 0};
                setsockopt(client, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            }
            close(client);
        });
    }
    HangUpServer(const HangUpServer&) = delete;
    HangUpServer& operator=(const HangUpServer&) = delete;
    ~HangUpServer() {
        shutdown(fd_, SHUT_RDWR);
        thread_.join();
        close(fd_);
    }

    std::uint16_t Port() const { return port_; }

private:
    // The head and as much of the body as its length names.
    static void ReadRequest(int client) {
        std::string in;
        char buffer[4096];
        std::size_t end = std::string::npos;
        while (end == std::string::npos) {
            const ssize_t n = recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            in.append(buffer, static_cast<std::size_t>(n));
            end = in.find("\r\n\r\n");
        }
        std::size_t expected = 0;
        // Example: a blank line found at offset 96 with "Content-Length: 3" reads on until 103
        // bytes are in. The field counts only if it lies before the blank line, and 16 is the
        // length of "Content-Length: ".
        const std::size_t field = in.find("Content-Length: ");
        if (field != std::string::npos && field < end) expected = std::stoul(in.substr(field + 16));
        while (in.size() < end + 4 + expected) {
            const ssize_t n = recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            in.append(buffer, static_cast<std::size_t>(n));
        }
    }

    int fd_;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

}  // namespace dvx::test
