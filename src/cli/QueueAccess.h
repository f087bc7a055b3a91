#pragma once
#include <string>

#include "app/QueueDatabase.h"
#include "cli/Command.h"
#include "core/TicketRecord.h"

namespace dvx::cli {

// Opens the configured database for a command that reads or writes the change queue. Such a
// command never creates a database: a missing one (or an empty file where it should be) fails with
// one line naming the path and how to create or choose one. A change kept waiting by a
// synchronisation that is writing the tickets says so once on a terminal (not with --quiet).
void OpenQueue(Context& context, DorvexMobile::QueueDatabase& database);

// The downloaded ticket a command names by its display id; the "not found" alert and a failure
// otherwise.
DorvexMobile::TicketRecord NamedTicket(Context& context, DorvexMobile::QueueDatabase& database,
                                       const std::string& displayId);

}  // namespace dvx::cli
