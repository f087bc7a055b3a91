/*
 * Passes the app's questions about the database location straight on to the store's database
 * lifecycle functions, adding nothing of its own.
 */
#include "app/DatabaseLocation.h"

#include "store/DatabaseLifecycle.h"

namespace DorvexMobile {

bool ReadDatabaseLocation(dvx::String& path) { return ReadConfiguredPath(path); }

bool WriteDatabaseLocation(const dvx::String& path) { return WriteConfiguredPath(path); }

dvx::String DefaultDatabaseLocation() { return DefaultDatabasePath(); }

bool DatabaseIsAt(const dvx::String& path) { return DatabaseExists(path); }

}  // namespace DorvexMobile
