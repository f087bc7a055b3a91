#pragma once
#include <cstdint>
#include <vector>

#include "core/String.h"

namespace dvx {
class SQLite;
}

namespace DorvexMobile {

// What the last download holds of one ticket besides its tickets row: its posts, notes and
// billing entries, fields in each table's column order.

struct TicketPostRecord {  // ticketposts
    std::int32_t ticketid = -1;
    std::int32_t ticketpostid = -1;
    std::int32_t dateline = 0;
    dvx::String displaydate;
    dvx::String fullname;
    dvx::String email;
    bool hasattachments = false;
    bool edited = false;
    std::int32_t editedbystaffid = -1;
    std::int32_t editeddateline = 0;
    std::int32_t creator = 0;
    bool isemailed = false;
    std::int32_t staffid = -1;
    dvx::String contents;
};

struct TicketNoteRecord {  // notes
    std::int32_t ticketid = -1;
    std::int32_t ticketnoteid = -1;
    std::int32_t dateline = 0;
    dvx::String fullname;
    dvx::String contents;
    dvx::String type;
};

struct TicketBillingRecord {  // billing
    std::int32_t ticketid = -1;
    std::int32_t timetrackid = -1;
    std::int32_t dateline = 0;
    dvx::String creatorname;
    std::int32_t timespent = 0;     // minutes
    std::int32_t timebillable = 0;  // minutes
    dvx::String notes;
};

// Each appends the ticket's rows in the order the table holds them (the download's order) and
// returns false when the query fails or stops part-way; the rows read before stay appended.
bool ReadTicketPosts(dvx::SQLite& connection, std::int32_t ticketid, std::vector<TicketPostRecord>& posts);
bool ReadTicketNotes(dvx::SQLite& connection, std::int32_t ticketid, std::vector<TicketNoteRecord>& notes);
bool ReadTicketBilling(dvx::SQLite& connection, std::int32_t ticketid, std::vector<TicketBillingRecord>& entries);

}  // namespace DorvexMobile
