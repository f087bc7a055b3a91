#pragma once
#include "store/SQLite.h"
#include "store/SeenMarks.h"
#include "store/TicketRecord.h"

namespace dvx::cli {

// The new-activity marks of the configured database; false when its side file cannot be used.
bool LoadSeenMarks(SQLite& database, DorvexMobile::SeenMarks& marks);
// Opening a ticket clears its mark; false when that could not be stored.
bool MarkTicketSeen(const DorvexMobile::TicketRecord& ticket);

}  // namespace dvx::cli
