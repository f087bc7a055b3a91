#pragma once
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "core/String.h"

namespace DorvexMobile {

// The reference lists of the login answer. Missing elements leave these defaults.
struct tagDEPARTMENT {
    std::int32_t departmentid = -1;
    dvx::String title;
    bool isassigned = false;  // as the server sends it for the logged-in staff member
};

// Colours hold red in bits 0-7, green in 8-15 and blue in 16-23.
struct tagSTATUS {
    std::int32_t ticketstatusid = -1;
    dvx::String title;
    std::uint32_t statuscolor = 0;
};

struct tagPRIORITY {
    std::int32_t priorityid = -1;
    dvx::String title;
    std::uint32_t prioritycolor = 0;
};

struct tagSTAFFMEMBER {
    std::int32_t staffid = -1;
    dvx::String fullname;
    dvx::String email;
};

// One department node of the department tree.
struct tagTREEDEPARTMENT {
    dvx::String title;
    bool isnew = false;
    std::int32_t departmentid = -1;
};

// One status node, under the department named by departmenttitle.
struct tagTREESTATUS {
    dvx::String departmenttitle;
    std::int32_t departmentid = -1;
    dvx::String title;
    bool isnew = false;
    std::int32_t count = 0;  // tickets of this status in this department
    std::int32_t ticketstatusid = -1;
    bool iscached = false;
};


// One node of the department tree, in the order the login answer lists them.
using TreeNodeRecord = std::variant<tagTREEDEPARTMENT, tagTREESTATUS>;

// What the front ends show of the login data, as the last login that parsed whole (or the stored
// answer at start-up) left it. Published whole and never changed afterwards, so any thread may
// read one without a lock while a synchronisation refills the login store.
struct LoginSnapshot {
    std::int32_t staffid = -1;
    std::vector<tagDEPARTMENT> departments;
    std::vector<tagSTATUS> statuses;
    std::vector<tagPRIORITY> priorities;
    std::vector<tagSTAFFMEMBER> staff;
    std::vector<TreeNodeRecord> tree;

    // The first entry with the id, or null.
    const tagDEPARTMENT* Department(std::int32_t id) const noexcept { return FindById(departments, &tagDEPARTMENT::departmentid, id); }
    const tagSTATUS* Status(std::int32_t id) const noexcept { return FindById(statuses, &tagSTATUS::ticketstatusid, id); }
    const tagPRIORITY* Priority(std::int32_t id) const noexcept { return FindById(priorities, &tagPRIORITY::priorityid, id); }
    const tagSTAFFMEMBER* StaffMember(std::int32_t id) const noexcept { return FindById(staff, &tagSTAFFMEMBER::staffid, id); }

private:
    template <class Record>
    static const Record* FindById(const std::vector<Record>& list, std::int32_t Record::*field, std::int32_t id) noexcept {
        for (const Record& r : list)
            if (r.*field == id) return &r;
        return nullptr;
    }
};

using LoginSnapshotPtr = std::shared_ptr<const LoginSnapshot>;

}  // namespace DorvexMobile
