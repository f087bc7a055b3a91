#pragma once
#include <cstdint>
#include <map>

#include "core/String.h"

namespace dvx::cli {

// Names of the ids a ticket carries, from the login store; an unknown id shows as its number.
class LoginNames {
public:
    // Reads the login store (its lock is held only while copying).
    LoginNames();

    String Status(std::int32_t id) const { return Find(statuses_, id); }
    String Priority(std::int32_t id) const { return Find(priorities_, id); }
    String Department(std::int32_t id) const { return Find(departments_, id); }
    // 0 is "- Unassigned -".
    String Owner(std::int32_t id) const;
    std::int32_t StaffId() const { return staffId_; }

private:
    static String Find(const std::map<std::int32_t, String>& names, std::int32_t id);

    std::map<std::int32_t, String> statuses_, priorities_, departments_, staff_;
    std::int32_t staffId_ = -1;
};

}  // namespace dvx::cli
