#pragma once
#include "core/String.h"

namespace DorvexMobile {

// Where the ticket database is: the setting "db", the default place, and whether a file is there.

// The configured database path; false when the setting is missing.
bool ReadDatabaseLocation(dvx::String& path);
bool WriteDatabaseLocation(const dvx::String& path);
// The data folder followed by "dm.db".
dvx::String DefaultDatabaseLocation();
// A database is taken to be at path when something is there; its contents are not examined.
bool DatabaseIsAt(const dvx::String& path);

}  // namespace DorvexMobile
