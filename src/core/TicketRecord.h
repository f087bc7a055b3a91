#pragma once
#include <cstdint>
#include <string_view>

#include "core/String.h"

namespace DorvexMobile {

// The in-memory copy of one tickets row, fields in the table's column order.
struct TicketRecord {
    std::int32_t ticketid = -1;
    dvx::String ticketdisplayid;
    bool isnew = false;
    std::int32_t departmentid = -1;
    std::int32_t ticketstatusid = -1;
    std::int32_t priorityid = -1;
    std::int32_t emailqueueid = -1;
    std::int32_t userid = -1;
    std::int32_t ownerstaffid = -1;
    dvx::String fullname;
    dvx::String email;
    dvx::String lastreplier;
    dvx::String subject;
    std::int32_t dateline = 0;
    dvx::String displaydate;
    std::int32_t lastactivity = 0;
    std::int32_t laststaffreplytime = 0;
    std::int32_t slaplanid = -1;
    std::int32_t ticketslaplanid = -1;
    std::int32_t duetime = 0;
    std::int32_t totalreplies = 0;
    dvx::String ipaddress;
    std::int32_t flagtype = 0;
    bool hasnotes = false;
    bool hasattachments = false;
    bool isemailed = false;
    bool edited = false;
    std::int32_t editedbystaffid = -1;
    std::int32_t editeddateline = 0;
    std::int32_t creator = 2;
    bool hasdraft = false;
    bool hasbilling = false;
    bool isphonecall = false;
    bool isescalated = false;
    dvx::String phoneno;
    bool wantatt = false;
};

// The fields of a tickets row that a printed listing shows, as the database holds them: texts are
// UTF-8 views into the row being read, so a long listing makes no copy of a text it only prints.
// They are valid only while that row is. A NULL text reads as empty.
struct TicketListFields {
    std::string_view ticketdisplayid;
    std::int32_t ticketstatusid = -1;
    std::int32_t priorityid = -1;
    std::int32_t ownerstaffid = -1;
    std::string_view subject;
};

}  // namespace DorvexMobile
