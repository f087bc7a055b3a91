#pragma once
#include <cstdint>
#include <vector>

#include "core/String.h"
#include "store/ChangeRecords.h"

namespace dvx {
class SQLite;
}

namespace DorvexMobile {

// The pending-change manager's number of each kind of change. Billing entries are 3 here, not
// their table's 6; RemoveChange knows both.
enum PendingAction : int {
    ACTION_BILLING = TABLE_BILLING,
    ACTION_REPLY = TABLE_REPLIES,
    ACTION_NOTE = TABLE_NEWNOTES,
    ACTION_PROPCHANGE = TABLE_PROPCHANGES,
    ACTION_FORWARD = TABLE_FORWARD,
    ACTION_DELETE = TABLE_DELETES,
};

// One queued change as the pending-change manager lists it.
struct PendingChangeEntry {
    PendingChange change;  // the row as it was read
    std::int32_t ticketid = -1;
    std::int32_t data = 0;   // billingid of a billing entry, type of a property change, else 0
    int action = 0;          // PendingAction
    dvx::String displayId;   // empty when the ticket is no longer in tickets
    dvx::String actionType;  // "Reply", "Note", "Forward", "Propchange", "Billing", "Delete"
    dvx::String dataText;    // what the "Data" column shows
};

// A text longer than 25 characters cut to its first 25 and "...". Characters, not UTF-16 units:
// a pair is never split.
dvx::String ShortenedForList(const dvx::String& text);

// "Owner", "Department", "Status", "Priority", or "INVALID" for any other property code.
const char16_t* PropertyTitle(std::int32_t type) noexcept;

// Reads every queued change in the order replies, newnotes, forward, propchanges, billable,
// deletes, as one snapshot. False when a query failed: entries then holds what was read before.
bool ReadPendingChanges(dvx::SQLite& connection, std::vector<PendingChangeEntry>& entries);

// Removes the entry's queued change with RemoveChange, keyed by its action. The window, a cron
// sync and a terminal share the queue: when the row with that key now holds something other
// than what was read (the user queued a new reply since), it is left and the call fails. A row
// that is already gone (sent by a synchronisation meanwhile) counts as removed.
bool RemovePendingChange(dvx::SQLite& connection, const PendingChangeEntry& entry);

}  // namespace DorvexMobile
