#pragma once
#include <cstdint>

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

}  // namespace DorvexMobile
