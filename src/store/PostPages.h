#pragma once
#include <cstdint>
#include <vector>

#include "core/PostRecords.h"

namespace dvx {
class SQLite;
}

namespace DorvexMobile {

// A ticket's notes, billing entries and posts, as its Info page and `dorvex show` read them.

// Every note or billing entry of a ticket, in the table's stored order. False when the query
// fails or a row cannot be read; rows read before the failure are left in target.
bool ReadTicketNotes(dvx::SQLite& connection, std::int32_t ticketid, std::vector<tagNOTE>& target);
bool ReadTicketBilling(dvx::SQLite& connection, std::int32_t ticketid, std::vector<tagTIMETRACK>& target);

// How many posts a ticket has.
bool CountTicketPosts(dvx::SQLite& connection, std::int32_t ticketid, int& count);

// The posts of page `page` (from 1; 0 counts as 1) at `perPage` posts a page, in stored order.
// Only that page's rows are read, so a ticket of thousands of posts turns pages quickly.
bool ReadTicketPostPage(dvx::SQLite& connection, std::int32_t ticketid, int page, int perPage,
                        std::vector<tagTICKETPOST>& target);

// Pages needed for count posts at perPage a page (rounded up; 0 for none).
int PostPageCount(int count, int perPage);

}  // namespace DorvexMobile
