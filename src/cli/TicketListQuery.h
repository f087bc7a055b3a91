#pragma once
#include <cstdint>

#include "core/String.h"

namespace dvx::cli {

// What the ticket list shows: the tree selection (-1 for none), the view bits (1 assigned,
// 2 unassigned, 4 assigned to me), the sort key 0-7 and its direction.
struct TicketListSelection {
    std::int32_t department = -1;
    std::int32_t status = -1;
    std::uint32_t viewBits = 7;
    std::uint32_t sortColumn = 6;
    bool descending = false;
};

// The ticket list's query text for a selection; staffId is the logged-in staff member's id.
// No view bit set lists like all three, rather than ending in a WHERE without a condition.
String TicketListQueryText(const TicketListSelection& selection, std::int32_t staffId);

// The ORDER BY column of a sort key; keys outside 0-7 sort by last activity.
const char16_t* SortColumnName(std::uint32_t sortColumn);

}  // namespace dvx::cli
