/*
 * Loads one ticket by id, or by a typed display id, either over a database the caller holds open
 * or over a connection to the configured database that lasts only for the call.
 */
#include "app/TicketLookup.h"

#include "app/TicketDatabase.h"
#include "core/Host.h"
#include "store/SQLiteTickets.h"
#include "store/TicketQueries.h"

namespace DorvexMobile {

bool LoadTicket(TicketDatabase& database, std::int32_t ticketid, TicketRecord& ticket) {
    return LoadTicket(database.Connection(), ticketid, ticket);
}

bool FindTypedTicket(TicketDatabase& database, dvx::Host& host, const dvx::String& typed, TicketRecord& ticket) {
    if (FindTicketByTypedId(database.Connection(), typed, ticket)) return true;
    dvx::String text;
    // The message quotes typed exactly as passed in, not trimmed.
    text.Format(u"A ticket with the ID '%s' was not found.", typed.c_str());
    dvx::ShowAlert(host, text);
    return false;
}

bool LoadTicketForOpening(dvx::Host& host, std::int32_t ticketid, TicketRecord& ticket) {
    TicketDatabase database;
    // A failed open has already told the user why, so it returns without a further box.
    if (!database.OpenConfigured(host)) return false;
    if (LoadTicket(database, ticketid, ticket)) return true;
    // Shown only when the database opened but the ticket could not be loaded.
    dvx::ShowError(host, u"Failed to query database.");
    return false;
}

bool FindTicketForOpening(dvx::Host& host, const dvx::String& typed, TicketRecord& ticket) {
    TicketDatabase database;
    // A failed open skips the search, and the not-found alert comes from FindTypedTicket.
    return database.OpenConfigured(host) && FindTypedTicket(database, host, typed, ticket);
}

}  // namespace DorvexMobile
