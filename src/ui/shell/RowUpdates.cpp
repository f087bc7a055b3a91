/*
 * Keeps the ticket list's rows in step with changes. Replace swaps in a new filling and selects
 * the previously selected ticket again by its id. Update writes a changed status, department or
 * priority into one row. It then drops the row when the stored tree filter on that property no
 * longer matches, or re-sorts through the sort callback when the list is ordered by that property.
 */
#include "shell/RowUpdates.h"

#include "core/TicketListRecords.h"
#include "core/Settings.h"
#include "core/TicketRecord.h"
#include "shell/TicketView.h"

namespace DorvexMobile {

RowUpdates::RowUpdates(TicketView& list, std::function<void()> sort) : list_(list), sort_(std::move(sort)) {}

void RowUpdates::Replace(std::vector<dvx::ListItem>&& rows) {
    const TicketListItemData* before = list_.Row(list_.SelectedIndex());
    // -1 means nothing was selected, so no reselection is tried.
    const std::int32_t keep = before ? before->ticketid : -1;
    list_.Model().Reset(std::move(rows));
    if (keep != -1) {
        const int again = list_.FindRow(keep);
        if (again >= 0) list_.SelectRow(again);
    }
    list_.viewport()->update();
}

bool RowUpdates::Update(int index, RowProperty changed, const TicketRecord& ticket) {
    TicketListItemData* row = list_.Row(index);
    if (!row) return false;
    const dvx::Settings::TreeSelection filter = dvx::Settings::ReadTreeSelection();
    const std::uint32_t column = list_.SortColumn();
    auto followProperty = [&](std::int32_t& field, std::int32_t value, std::int32_t filtered, std::uint32_t sortedBy) {
        field = value;
        // A filter value of -1 means no filter. E.g. with status filter 2, a ticket moved to
        // status 4 is deleted from the list, and true is returned without a redraw.
        if (filtered != -1 && value != filtered) {
            list_.DeleteItem(index);
            return true;
        }
        // A re-sort happens only when nothing was filtered out and the list is ordered by this
        // property.
        if (filtered == -1 && column == sortedBy) sort_();
        return false;
    };
    switch (changed) {
        case RowProperty::Status:
            if (followProperty(row->ticketstatusid, ticket.ticketstatusid, filter.status, kSortStatus)) return true;
            break;
        case RowProperty::Department:
            if (followProperty(row->departmentid, ticket.departmentid, filter.department, kSortDepartment)) return true;
            break;
        case RowProperty::Priority:
            // Priority has no filter, so the row never leaves the list, and it is re-sorted only
            // when the list is ordered by priority.
            row->priorityid = ticket.priorityid;
            if (column == kSortPriority) sort_();
            break;
    }
    list_.viewport()->update();
    return true;
}

}  // namespace DorvexMobile
