#pragma once
#include <cstdint>
#include <string>

#include "cli/Command.h"
#include "store/SQLiteTickets.h"
#include "store/TicketRecord.h"

namespace dvx::cli {

// Opens the configured database; when it cannot be opened the store has said why in a box and
// the command fails.
void OpenDatabase(Context& context, DorvexMobile::SQLiteTickets& connection);

// The ticket list's check before it loads: offers to create a missing database. False when
// there is nothing to load (the questions were answered so, or creation failed).
bool EnsureDatabase(Context& context);

// The downloaded ticket with this display id; the "not found" alert and a failure otherwise.
DorvexMobile::TicketRecord FindTicket(Context& context, SQLite& connection, const std::string& displayId);

// The logged-in staff member's names and lists, from the stored login answer.
void LoadLoginData(Context& context);

}  // namespace dvx::cli
