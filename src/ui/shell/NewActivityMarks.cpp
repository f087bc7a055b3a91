/*
 * Keeps the bold subject of list rows in step with the new-activity marks: MarkNewRows sets each
 * loaded row's bold flag from the marks, and ClearNewMark records an opened ticket as seen and
 * unbolds its row.
 */
#include "shell/NewActivityMarks.h"

#include "app/NewActivity.h"
#include "core/TicketRecord.h"
#include "shell/TicketListItemData.h"
#include "shell/TicketView.h"

namespace DorvexMobile {

// Rows whose owned data is not TicketListItemData are skipped.
void MarkNewRows(const NewActivity& marks, TicketRows& rows) {
    for (dvx::ListItem& row : rows) {
        if (auto* data = dynamic_cast<TicketListItemData*>(row.ownedData.get()))
            data->bold = marks.IsNew(data->ticketid, data->lastactivity);
    }
}

void ClearNewMark(TicketView& list, const TicketRecord& ticket) {
    MarkTicketSeen(ticket.ticketid, ticket.lastactivity);
    const int index = list.FindRow(ticket.ticketid);
    // A negative index means the ticket has no row. The viewport repaints only when a bold row
    // actually changed.
    if (TicketListItemData* row = index >= 0 ? list.Row(index) : nullptr; row && row->bold) {
        row->bold = false;
        list.viewport()->update();
    }
}

}  // namespace DorvexMobile
