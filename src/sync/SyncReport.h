#pragma once
#include "core/SyncRecords.h"

namespace DorvexMobile {

// Copies the verdicts and empties them, under the PushResults lock. The engine does this when a
// synchronisation ends; a front end works on the copy.
SyncReport TakeSyncReport();

}  // namespace DorvexMobile
