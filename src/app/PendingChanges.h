#pragma once
#include <vector>

#include "core/ChangeRecords.h"

namespace DorvexMobile {

class QueueDatabase;

// Every queued change, for the pending-change manager and dorvex pending, read as one snapshot in
// the order replies, notes, forwards, property changes, billing entries, deletion marks. False
// when a query failed: entries then holds what was read before it.
bool ListPendingChanges(QueueDatabase& database, std::vector<PendingChangeEntry>& entries);

// Throws one listed change away for good. The row with its key is left alone, and the call fails,
// when it now holds something other than what was listed (queued anew since); a row already gone
// (sent meanwhile) counts as dropped. One being sent now is refused (QueueDatabase::RefusedBy).
bool DropPendingChange(QueueDatabase& database, const PendingChangeEntry& entry);

}  // namespace DorvexMobile
