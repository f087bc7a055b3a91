#pragma once
#include <string>

#include "server/Desk.h"

namespace dvx::server {

inline constexpr const char* kServerVersion = "1.0";

// The answer to a successful log-in: the session, the member's identity, the desk's reference
// lists and the department tree with the member's ticket counts.
std::string RenderLogin(const Desk& desk, int staffid, const std::string& sessionid);

}  // namespace dvx::server
