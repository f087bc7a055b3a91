/*
 * Keeps log-in sessions in a map from a random 32-hex-digit id to the staff member and the time of
 * last use. Open stores a fresh entry, while StaffOf looks one up, drops it when it has been idle
 * longer than the lifetime, and otherwise renews its last use, so a session stays alive as long as
 * it keeps being used.
 */
#include "server/Sessions.h"

#include <openssl/rand.h>

#include <array>
#include <stdexcept>

namespace dvx::server {
namespace {
// Unguessable, so one client cannot pick up another's session.
std::string RandomId() {
    std::array<unsigned char, 16> bytes{};
    // RAND_bytes returns 1 on success; any other result throws rather than handing out a weak id.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        throw std::runtime_error("no random bytes for a session id");
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    // Each byte becomes two lowercase hex digits, high nibble first, so 16 bytes give a
    // 32-character id; the byte 0xa7 gives "a7".
    for (unsigned char b : bytes) {
        id += kHex[b >> 4];
        id += kHex[b & 0x0f];
    }
    return id;
}
}  // namespace

std::string Sessions::Open(int staffid, Clock::time_point now) {
    std::string id = RandomId();
    sessions_[id] = Session{staffid, now};
    return id;
}

std::optional<int> Sessions::StaffOf(const std::string& id, Clock::time_point now) {
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return std::nullopt;
    // The comparison is strictly greater, so a session last used exactly lifetime_ ago is still
    // live.
    if (now - it->second.lastUse > lifetime_) {
        sessions_.erase(it);
        return std::nullopt;
    }
    it->second.lastUse = now;
    return it->second.staffid;
}

}  // namespace dvx::server
