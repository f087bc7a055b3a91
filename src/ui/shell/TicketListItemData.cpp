/*
 * Copies a ticket's listed fields into a row's data and puts rows in order. SortTicketRows maps
 * the stored column through SortColumnOf and stable-sorts with TicketRowBefore. TicketRowBefore
 * takes each row's owned data and passes the comparison to CompareListedRows.
 */
#include "shell/TicketListItemData.h"

#include <algorithm>

#include "app/ListOrder.h"
#include "core/TicketRecord.h"

namespace DorvexMobile {

void TicketListItemData::Fill(const TicketRecord& t, bool markedForDeletion) {
    subject = t.subject;
    fullname = t.fullname;
    lastreplier = t.lastreplier;
    ticketid = t.ticketid;
    departmentid = t.departmentid;
    ticketstatusid = t.ticketstatusid;
    priorityid = t.priorityid;
    dateline = t.dateline;
    lastactivity = t.lastactivity;
    duetime = t.duetime;
    // At most one marker bit is set, and deletion wins: a ticket marked for deletion that also
    // wants attachments gets flags 1, not 3.
    flags = markedForDeletion ? std::uint32_t{kRowMarkedForDeletion} : t.wantatt ? std::uint32_t{kRowWantsAttachments} : 0u;
}

int CompareTicketRows(const TicketListItemData* a, const TicketListItemData* b, std::uint32_t column,
                      std::uint32_t direction) {
    if (!a || !b) return 0;
    return CompareListedRows(*a, *b, column, direction);
}

bool TicketRowBefore(const dvx::ListItem& a, const dvx::ListItem& b, std::uint32_t column, std::uint32_t direction) {
    // dynamic_cast gives null for rows whose owned data is missing or of another type, and
    // CompareTicketRows calls such a pair equal.
    return CompareTicketRows(dynamic_cast<const TicketListItemData*>(a.ownedData.get()),
                             dynamic_cast<const TicketListItemData*>(b.ownedData.get()), column, direction) < 0;
}

void SortTicketRows(std::vector<dvx::ListItem>& rows, std::uint32_t storedColumn, std::uint32_t direction) {
    // The column is mapped before sorting, so a stored value of any size still sorts by some
    // column.
    const std::uint32_t column = SortColumnOf(storedColumn);
    // stable_sort keeps rows that compare equal in the order they were filled.
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const dvx::ListItem& a, const dvx::ListItem& b) { return TicketRowBefore(a, b, column, direction); });
}

}  // namespace DorvexMobile
