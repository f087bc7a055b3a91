/*
 * Reads and sets a ticket's wish for attachments in the queue database through the store's ticket
 * queries.
 */
#include "app/AttachmentWish.h"

#include "app/QueueDatabase.h"
#include "store/TicketQueries.h"

namespace DorvexMobile {

bool WantsAttachments(QueueDatabase& database, std::int32_t ticketid) {
    TicketRecord ticket;
    // A ticket that cannot be loaded reports no wish, the same as one that declined attachments.
    return LoadTicket(database.Connection(), ticketid, ticket) && ticket.wantatt;
}

bool ChangeAttachmentWish(QueueDatabase& database, std::int32_t ticketid, bool wanted) {
    return SetAttachmentWish(database.Connection(), ticketid, wanted);
}

}  // namespace DorvexMobile
