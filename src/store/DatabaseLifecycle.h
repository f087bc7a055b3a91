#pragma once
#include "core/DatabaseRecords.h"
#include "core/String.h"

namespace dvx {
class Host;
}

namespace DorvexMobile {

class SQLiteTickets;
enum class LayoutOutcome;

// The configured database path, the setting "db". False when it is missing.
bool ReadConfiguredPath(dvx::String& target);
bool WriteConfiguredPath(const dvx::String& path);
// The data folder followed by "dm.db".
dvx::String DefaultDatabasePath();
// A database is taken to exist when something is at its path; its contents are not examined.
bool DatabaseExists(const dvx::String& path);

// Opens the configured database. Shows "Unable to get database location from registry!" or
// "Couldn't open database file '%s'. SQL Error #%d: '%s'" (title "Error") and fails otherwise.
bool OpenConfigured(SQLiteTickets& connection, dvx::Host& host);

// Creates the ten tables in a new file at path; false on any failure, leaving no new file. A file
// already at path is left alone (its tables already exist, so the creation fails).
bool CreateSchema(const dvx::String& path);

// Creates an empty database at path after asking before an existing file is replaced; drops
// "Login.XML" and tells the listener (optional). Reports success or failure through the host.
// A failed creation leaves the file that was there before, or none.
bool CreateDatabase(const dvx::String& path, dvx::Host& host, DatabaseResetListener* listener);

// Rebuilds the indexes of the ten tables of the configured database; exec's result. An older file
// is first rebuilt with the current page size (layout, optional, says how that went).
bool Reindex(dvx::Host& host, LayoutOutcome* layout = nullptr);
// The Database page's command: Reindex under the wait cursor, tells of a page-size rebuild, then
// "Re-index operation successful." or "An error occurred while re-indexing the database!".
bool ReindexAndReport(dvx::Host& host);

// Before every filling of the ticket list: finds, offers to create, or opens the configured
// database, asking the user through the host. Runs on the list loader's thread. The caller
// shows no wait cursor of its own while it runs.
EnsureOutcome EnsureDatabase(SQLiteTickets& connection, dvx::Host& host, DatabaseResetListener* listener);

}  // namespace DorvexMobile
