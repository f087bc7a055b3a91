#pragma once
#include <memory>

#include "core/DatabaseRecords.h"
#include "core/String.h"

namespace dvx {
class Host;
}

namespace DorvexMobile {

class SQLiteTickets;

// One connection to the ticket database, as a front end holds it: opened, used on one thread and
// closed when it goes. Any number may be open at once, in this process and in others.
class TicketDatabase {
public:
    TicketDatabase();
    TicketDatabase(const TicketDatabase&) = delete;
    TicketDatabase& operator=(const TicketDatabase&) = delete;
    ~TicketDatabase();

    // Opens the configured database. Shows "Unable to get database location from registry!" or
    // "Couldn't open database file '%s'. SQL Error #%d: '%s'" (title "Error") and fails otherwise.
    bool OpenConfigured(dvx::Host& host);
    // Opens the database at path as it is, telling nobody when that fails.
    bool Open(const dvx::String& path);
    // Before every filling of the ticket list: finds, offers to create, or opens the configured
    // database, asking the user through the host (the listener, optional, hears of the login data a
    // new database drops).
    EnsureOutcome Ensure(dvx::Host& host, DatabaseResetListener* listener);

    // The path it was opened at.
    const dvx::String& Path() const { return path_; }

    // The engine's connection, for the application floor's own sources.
    SQLiteTickets& Connection() { return *connection_; }

private:
    std::unique_ptr<SQLiteTickets> connection_;
    dvx::String path_;
};

// Creates an empty database at path after asking before an existing file is replaced; drops the
// stored login data and tells the listener (optional). Reports success or failure through the host.
bool CreateDatabaseAt(const dvx::String& path, dvx::Host& host, DatabaseResetListener* listener);

// The Database page's command: rebuilds the indexes of the configured database under the wait
// cursor (an older file with the current page size first) and tells how that went.
bool ReindexDatabase(dvx::Host& host);

}  // namespace DorvexMobile
