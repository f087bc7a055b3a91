#pragma once
#include <cstdint>

#include "core/String.h"

namespace DorvexMobile {

// What the Info page of the ticket window shows: a ticket's notes, billing entries and posts,
// each record in its table's column order.

struct tagTICKETPOST {
    std::int32_t ticketid = 0;
    std::int32_t ticketpostid = 0;
    std::int32_t dateline = 0;
    dvx::String displaydate;
    dvx::String fullname;
    dvx::String email;
    bool hasattachments = false;
    bool edited = false;
    std::int32_t editedbystaffid = 0;
    std::int32_t editeddateline = 0;
    std::int32_t creator = 0;  // 0 staff, 1 user, 2 third party, 3 recipient
    bool isemailed = false;
    std::int32_t staffid = 0;
    dvx::String contents;
};

enum NoteType : std::int32_t { kTicketNote = 0, kUserNote = 1, kOtherNote = 2 };

struct tagNOTE {
    std::int32_t ticketid = 0;
    std::int32_t ticketnoteid = 0;
    std::int32_t dateline = 0;
    dvx::String fullname;
    dvx::String contents;
    std::int32_t type = kOtherNote;  // from the text "ticketnote" or "usernote"
    dvx::String typeName;            // that text as the server named it
};

struct tagTIMETRACK {
    std::int32_t ticketid = 0;
    std::int32_t timetrackid = 0;
    std::int32_t dateline = 0;
    dvx::String creatorname;
    std::int32_t timespent = 0;     // minutes
    std::int32_t timebillable = 0;  // minutes
    dvx::String notes;
};

}  // namespace DorvexMobile
