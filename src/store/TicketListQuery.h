#pragma once
#include <cstdint>

#include "core/String.h"
#include "core/TicketListRecords.h"

// The ticket list's query, shared by every front end: which tickets the list shows (tree selection
// and view bits), the order the database gives them in, and the sort keys' columns and names.
namespace DorvexMobile {

struct SortKey {
    std::uint32_t column;
    const char16_t* orderBy;
    const char16_t* label;  // shown on the "Sort" button
};

// The sort key of a column; any value outside 0 to 7 is last activity.
const SortKey& SortKeyOf(std::uint32_t column);

// The inputs as stored in the settings (f_s, s_o, s_t, v_o); the staff id is left to the caller,
// who reads it from the login data.
ListQueryInputs StoredListQueryInputs();

// The SELECT that lists the tickets for a tree selection, view bits and sort order. A status
// without a department is ignored. No view bit set lists like all three: a list that shows
// nothing, or a query the database rejects, would only look broken.
dvx::String BuildTicketListQuery(const ListQueryInputs& inputs);

}  // namespace DorvexMobile
