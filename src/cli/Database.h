#pragma once
#include <cstdint>
#include <string>

#include "cli/Command.h"
#include "core/TicketRecord.h"

namespace DorvexMobile {
class QueueDatabase;
class TicketDatabase;
}  // namespace DorvexMobile

namespace dvx::cli {

// Opens the configured database for a command that reads or queues. Such a command never
// creates a database: a missing one (or an empty file where it should be) fails with one line
// naming the path and how to create or choose one.
void OpenDatabase(Context& context, DorvexMobile::TicketDatabase& database);

// The same for a command that writes the change queue. A change kept waiting by a synchronisation
// that is writing the tickets says so once on a terminal (not with --quiet).
void OpenQueue(Context& context, DorvexMobile::QueueDatabase& database);

// The synchronisation's check before it starts: offers to create a missing database. False when
// there is none to synchronise (the questions were answered so, or creation failed).
bool EnsureDatabase(Context& context);

// The downloaded ticket with this display id; the "not found" alert and a failure otherwise.
DorvexMobile::TicketRecord FindTicket(Context& context, DorvexMobile::TicketDatabase& database,
                                      const std::string& displayId);

// The logged-in staff member's names and lists, from the stored login answer.
void LoadLoginData(Context& context);

// The downloaded ticket a command names by its display id, for a command that writes the queue.
DorvexMobile::TicketRecord NamedTicket(Context& context, DorvexMobile::QueueDatabase& database,
                                       const std::string& displayId);

}  // namespace dvx::cli
