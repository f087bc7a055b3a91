#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/String.h"

namespace dvx::cli {

// One entry of a list of the login answer.
struct LoginEntry {
    std::int32_t id = -1;
    String name;
};

// The lists of the stored login answer: names of the ids a ticket carries (an unknown id shows as
// its number), and the ids that a name or a number given on the command line stands for.
class LoginNames {
public:
    enum class List { Department, Status, Priority, Staff };

    // Reads the login store (its lock is held only while copying).
    LoginNames();

    String Status(std::int32_t id) const { return Find(statuses_, id); }
    String Priority(std::int32_t id) const { return Find(priorities_, id); }
    String Department(std::int32_t id) const { return Find(departments_, id); }
    // 0 is "- Unassigned -".
    String Owner(std::int32_t id) const;
    std::int32_t StaffId() const { return staffId_; }
    bool Empty() const { return departments_.empty() && statuses_.empty() && priorities_.empty() && staff_.empty(); }

    const std::vector<LoginEntry>& Entries(List list) const;

    // The id that text names in the list: an id the list holds, or a name (letter case aside, in
    // any script). A usage error listing the valid choices otherwise, or the entries when the name
    // is shared by several; what names the value in the message.
    std::int32_t Resolve(List list, const std::string& text, const std::string& what) const;

private:
    static String Find(const std::vector<LoginEntry>& entries, std::int32_t id);

    std::vector<LoginEntry> statuses_, priorities_, departments_, staff_;
    std::int32_t staffId_ = -1;
};

}  // namespace dvx::cli
