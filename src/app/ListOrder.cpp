/*
 * Maps a stored sort setting to its column and sorts ticket rows by that column through
 * CompareListedRows.
 */
#include "app/ListOrder.h"

#include <algorithm>

#include "store/TicketListQuery.h"

namespace DorvexMobile {

std::uint32_t SortColumnOf(std::uint32_t stored) { return SortKeyOf(stored).column; }

const char16_t* SortLabelOf(std::uint32_t column) { return SortKeyOf(column).label; }

bool SortsByName(std::uint32_t storedColumn) {
    const std::uint32_t column = SortColumnOf(storedColumn);
    // Only the creator's name and the last replier compare as names; every other column compares
    // numbers.
    return column == kSortCreatorName || column == kSortLastReplier;
}

void SortListedTickets(std::vector<TicketRecord>& rows, std::uint32_t storedColumn, std::uint32_t direction) {
    const std::uint32_t column = SortColumnOf(storedColumn);
    // stable_sort keeps the query's order among rows that compare equal, so such rows do not trade
    // places between sorts.
    std::stable_sort(rows.begin(), rows.end(), [&](const TicketRecord& a, const TicketRecord& b) {
        return CompareListedRows(a, b, column, direction) < 0;
    });
}

}  // namespace DorvexMobile
