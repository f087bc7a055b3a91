#pragma once
#include <chrono>
#include <map>
#include <optional>
#include <string>

namespace dvx::server {

// Session ids handed out at log-in. A session lapses after a period without use, at log-out, or
// when a test expires them all.
class Sessions {
public:
    using Clock = std::chrono::steady_clock;

    explicit Sessions(std::chrono::seconds idleLifetime = std::chrono::minutes(30))
        : lifetime_(idleLifetime) {}

    std::string Open(int staffid, Clock::time_point now = Clock::now());
    // The staff member of a live session; a lapsed one is forgotten.
    std::optional<int> StaffOf(const std::string& id, Clock::time_point now = Clock::now());
    void Close(const std::string& id) { sessions_.erase(id); }
    void ExpireAll() { sessions_.clear(); }
    size_t Count() const { return sessions_.size(); }

private:
    struct Session {
        int staffid;
        Clock::time_point lastUse;
    };
    std::chrono::seconds lifetime_;
    std::map<std::string, Session> sessions_;
};

}  // namespace dvx::server
