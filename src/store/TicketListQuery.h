#pragma once
#include <cstdint>
#include <vector>

#include "core/ListRecords.h"
#include "core/Settings.h"
#include "core/String.h"
#include "store/TicketRecord.h"

// The ticket list's selection rules, shared by every front end: which tickets the list shows
// (tree selection and view bits), in which order, and the names of its sort keys.
namespace DorvexMobile {

struct SortKey {
    std::uint32_t column;
    const char16_t* orderBy;
    const char16_t* label;  // shown on the "Sort" button
};

// The sort key of a column; any value outside 0 to 7 is last activity.
const SortKey& SortKeyOf(std::uint32_t column);

// What the list query depends on.
struct ListQueryInputs {
    dvx::Settings::TreeSelection filter;
    std::uint32_t sortColumn = kSortLastActivity;
    std::uint32_t sortDirection = kSortAscending;
    std::uint32_t viewBits = kViewAll;
    std::int32_t staffId = -1;  // the logged-in staff member; needed unless every view is on
};

// The inputs as stored in the settings (f_s, s_o, s_t, v_o); the staff id is left to the caller,
// who reads it from the login data.
ListQueryInputs StoredListQueryInputs();

// The SELECT that lists the tickets for a tree selection, view bits and sort order. A status
// without a department is ignored. No view bit set lists like all three: a list that shows
// nothing, or a query the database rejects, would only look broken.
dvx::String BuildTicketListQuery(const ListQueryInputs& inputs);

// The window sorts the query's rows once more, stably, so that a row keeps its place when the
// list is re-sorted: numbers compare unsigned (a -1, none, comes last ascending), names letter
// case aside and then exactly. Every front end lists in that order.

// Negative, zero or positive as a comes before, with or after b in the list. The column is a
// sort key's (SortKeyOf); any direction but descending is ascending.
int CompareListedTickets(const TicketRecord& a, const TicketRecord& b, std::uint32_t column,
                         std::uint32_t direction);
// Rows read in the query's order, put in the list's.
void SortListedTickets(std::vector<TicketRecord>& rows, std::uint32_t storedColumn, std::uint32_t direction);

// Whether the sort column compares names. Under any other, the list's order is the query's with
// the rows whose sort number (the sort key's column) is negative moved as one block: after the
// others ascending, before them descending.
bool SortsByName(std::uint32_t storedColumn);

}  // namespace DorvexMobile
