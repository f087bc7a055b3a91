#pragma once
#include <cstdint>

#include <unordered_set>

#include "core/String.h"
#include "store/TicketRecord.h"

namespace dvx {
class SQLite;
}

namespace DorvexMobile {

// Reads of the tickets and deletes tables over an open connection.

// Loads the first tickets row whose column (name, position) reads exactly value as text. The
// value is bound, never written into the statement, so any text is safe. False (record fresh)
// when no row matches, the column is not a tickets column or the query fails.
bool LoadTicketByColumn(dvx::SQLite& connection, const dvx::String& value, int position, const char16_t* column,
                        TicketRecord& record);
bool LoadTicket(dvx::SQLite& connection, std::int32_t ticketid, TicketRecord& record);
// Find Ticket: the ticket whose display id is exactly the typed text.
bool LoadTicketByDisplayId(dvx::SQLite& connection, const dvx::String& displayId, TicketRecord& record);
// A display id as a person types or pastes it: surrounding white space ignored; the exact id
// first, otherwise the first ticket whose id differs only in letter case.
bool FindTicketByTypedId(dvx::SQLite& connection, const dvx::String& typed, TicketRecord& record);

bool IsMarkedForDeletion(dvx::SQLite& connection, std::int32_t ticketid);
// Every ticket marked for deletion, read once for a whole listing; false when they could not be
// read, so that no row is shown without its mark.
bool ReadDeletionMarks(dvx::SQLite& connection, std::unordered_set<std::int32_t>& ticketids);

// Sets or clears a ticket's wish for its attachments with the next download ("wantatt").
bool SetAttachmentWish(dvx::SQLite& connection, std::int32_t ticketid, bool wanted);

// The display id of a ticket; target is left as it was when the ticket is not there.
bool DisplayIdOf(dvx::SQLite& connection, std::int32_t ticketid, dvx::String& target);

// Empties tickets, ticketposts, notes and billing; the pending tables stay.
bool ClearDownloadedTables(dvx::SQLite& connection);

}  // namespace DorvexMobile
