#include "shell/NewActivityMarks.h"

#include "shell/TicketListItemData.h"
#include "shell/TicketView.h"
#include "store/SeenMarks.h"
#include "store/TicketRecord.h"

namespace DorvexMobile {

void MarkNewRows(dvx::SQLite& database, TicketRows& rows) {
    SeenMarks marks;
    if (!marks.LoadConfigured(database)) return;
    for (dvx::ListItem& row : rows) {
        if (auto* data = dynamic_cast<TicketListItemData*>(row.ownedData.get()))
            data->bold = marks.IsNew(data->ticketid, data->lastactivity);
    }
}

void ClearNewMark(TicketView& list, const TicketRecord& ticket) {
    SeenMarks::MarkSeenInConfigured(ticket.ticketid, ticket.lastactivity);
    const int index = list.FindRow(ticket.ticketid);
    if (TicketListItemData* row = index >= 0 ? list.Row(index) : nullptr; row && row->bold) {
        row->bold = false;
        list.viewport()->update();
    }
}

}  // namespace DorvexMobile
