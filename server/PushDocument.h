#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "server/Desk.h"

namespace dvx::server {

// Applies an uploaded push document (already form-decoded) to the desk on behalf of one staff
// member and answers with one verdict per change: "success" with the data the client uses to
// clear its queue, or "error" with a reason. Changes are applied in document order; a rejected
// change leaves the desk as it was. `now` stamps new posts, notes and time entries.
std::string ApplyPush(Desk& desk, int staffid, std::string_view xml, int64_t now);

}  // namespace dvx::server
