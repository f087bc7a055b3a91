/*
 * Each call reads the configured database path and opens its side file before loading or storing
 * seen marks; false comes back as soon as any step fails.
 */
#include "cli/SeenState.h"

#include "store/DatabaseLifecycle.h"
#include "store/SideFile.h"

namespace dvx::cli {

bool LoadSeenMarks(SQLite& database, DorvexMobile::SeenMarks& marks) {
    String path;
    SQLite side;
    return DorvexMobile::ReadConfiguredPath(path) && DorvexMobile::OpenSideFile(path, side) &&
           marks.Load(database, side);
}

bool MarkTicketSeen(const DorvexMobile::TicketRecord& ticket) {
    String path;
    SQLite side;
    return DorvexMobile::ReadConfiguredPath(path) && DorvexMobile::OpenSideFile(path, side) &&
           DorvexMobile::SeenMarks::MarkSeen(side, ticket.ticketid, ticket.lastactivity);
}

}  // namespace dvx::cli
