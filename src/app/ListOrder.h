#pragma once
#include <cstdint>
#include <vector>

#include "core/CaseFold.h"
#include "core/String.h"
#include "core/TicketListRecords.h"
#include "core/TicketRecord.h"

// The one order of the ticket list, in the window and on the command line alike. The database
// gives the list query's rows in the sort column's order; every front end sorts them once more,
// stably, so that a row keeps its place when the list is re-sorted: numbers compare unsigned (a
// -1, none, comes last ascending), names letter case aside as the window's Qt folds it, then
// exactly.
namespace DorvexMobile {

// The sort column a stored one stands for: any value outside 0 to 7 is last activity.
std::uint32_t SortColumnOf(std::uint32_t stored);
// A sort column's name, as the "Sort" button and menu show it.
const char16_t* SortLabelOf(std::uint32_t column);

// Whether the sort column compares names. Under any other, the list's order is the query's with
// the rows whose sort number (the sort column's value) is negative moved as one block: after the
// others ascending, before them descending.
bool SortsByName(std::uint32_t storedColumn);

namespace list_order {

inline int CompareNumbers(std::int32_t a, std::int32_t b) {
    const auto ua = static_cast<std::uint32_t>(a), ub = static_cast<std::uint32_t>(b);
    return ua < ub ? -1 : ua > ub ? 1 : 0;
}

inline int CompareNames(const dvx::String& a, const dvx::String& b) {
    if (const int folded = dvx::CompareIgnoringCase(a.View(), b.View())) return folded;
    // Names that differ only in case still get one fixed order.
    const int exact = a.View().compare(b.View());
    return exact < 0 ? -1 : exact > 0 ? 1 : 0;
}

}  // namespace list_order

// Negative, zero or positive as a comes before, with or after b in the list. A row is anything
// holding a ticket's sort fields under their column names: a TicketRecord, or the window's row.
// The column is a sort column (SortColumnOf); any direction but descending is ascending.
template <typename Row>
int CompareListedRows(const Row& a, const Row& b, std::uint32_t column, std::uint32_t direction) {
    using list_order::CompareNames;
    using list_order::CompareNumbers;
    int order = 0;
    switch (column) {
        case kSortCreationDate: order = CompareNumbers(a.dateline, b.dateline); break;
        case kSortCreatorName: order = CompareNames(a.fullname, b.fullname); break;
        case kSortDepartment: order = CompareNumbers(a.departmentid, b.departmentid); break;
        case kSortStatus: order = CompareNumbers(a.ticketstatusid, b.ticketstatusid); break;
        case kSortPriority: order = CompareNumbers(a.priorityid, b.priorityid); break;
        case kSortDueDate: order = CompareNumbers(a.duetime, b.duetime); break;
        case kSortLastReplier: order = CompareNames(a.lastreplier, b.lastreplier); break;
        case kSortLastActivity:
        default: order = CompareNumbers(a.lastactivity, b.lastactivity); break;
    }
    return direction == kSortDescending ? -order : order;
}

// Tickets read in the query's order, put in the list's by a stored sort column and a direction.
void SortListedTickets(std::vector<TicketRecord>& rows, std::uint32_t storedColumn, std::uint32_t direction);

}  // namespace DorvexMobile
