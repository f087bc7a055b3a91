#pragma once
#include <cstdint>
#include <vector>

#include "core/String.h"
#include "store/ChangeRecords.h"

namespace dvx {
class SQLite;
}

namespace DorvexMobile {

// A text longer than 25 characters cut to its first 25 and "...". Characters, not UTF-16 units:
// a pair is never split.
dvx::String ShortenedForList(const dvx::String& text);

// Reads every queued change in the order replies, newnotes, forward, propchanges, billable,
// deletes, as one snapshot. False when a query failed: entries then holds what was read before.
bool ReadPendingChanges(dvx::SQLite& connection, std::vector<PendingChangeEntry>& entries);

// Removes the entry's queued change with RemoveChange, keyed by its action. The window, a cron
// sync and a terminal share the queue: when the row with that key now holds something other
// than what was read (the user queued a new reply since), it is left and the call fails. A row
// that is already gone (sent by a synchronisation meanwhile) counts as removed.
bool RemovePendingChange(dvx::SQLite& connection, const PendingChangeEntry& entry);

}  // namespace DorvexMobile
