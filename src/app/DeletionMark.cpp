/*
 * Sets, reads and clears a ticket's deletion mark, which is a row in the change queue.
 */
#include "app/DeletionMark.h"

#include "app/ChangesBeingSent.h"
#include "app/QueueDatabase.h"
#include "store/ChangeQueue.h"
#include "store/TicketQueries.h"

namespace DorvexMobile {

bool MarkedForDeletion(QueueDatabase& database, std::int32_t ticketid) {
    return IsMarkedForDeletion(database.Connection(), ticketid);
}

bool MarkForDeletion(QueueDatabase& database, std::int32_t ticketid) {
    // Setting a mark stores the change directly, with no check against a running synchronisation.
    return StoreChange(tagDELETE{ticketid}, database.Connection());
}

bool UnmarkForDeletion(QueueDatabase& database, std::int32_t ticketid) {
    // Removing the mark deletes the queued row, so it runs under ReplaceQueuedRow and is refused
    // while a running synchronisation carries that row.
    return ReplaceQueuedRow(database, tagDELETE{ticketid},
                            [&] { return RemoveByKey(ticketid, TABLE_DELETES, database.Connection()); });
}

}  // namespace DorvexMobile
