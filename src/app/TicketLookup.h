#pragma once
#include <cstdint>

#include "core/String.h"
#include "core/TicketRecord.h"

namespace dvx {
class Host;
}

namespace DorvexMobile {

class TicketDatabase;

// Finding and loading one ticket.

// The ticket with this id; false (ticket fresh) when it is not there or the query failed.
bool LoadTicket(TicketDatabase& database, std::int32_t ticketid, TicketRecord& ticket);

// The ticket whose display id a person typed or pasted: white space around it ignored, the exact
// id first, otherwise one that differs only in letter case. Otherwise false, after the alert "A
// ticket with the ID '%s' was not found." naming typed as given.
bool FindTypedTicket(TicketDatabase& database, dvx::Host& host, const dvx::String& typed, TicketRecord& ticket);

// The window opens a ticket of its list: from the configured database (whose own boxes tell why it
// could not be opened), "Failed to query database." when the ticket is not there.
bool LoadTicketForOpening(dvx::Host& host, std::int32_t ticketid, TicketRecord& ticket);
// Find Ticket: FindTypedTicket over the configured database (whose own boxes tell why it could not
// be opened).
bool FindTicketForOpening(dvx::Host& host, const dvx::String& typed, TicketRecord& ticket);

}  // namespace DorvexMobile
