#pragma once
#include <cstdint>
#include <vector>

#include "store/ChangeRecords.h"

namespace dvx {
class SQLite;
}

namespace DorvexMobile {

// One queued change with what identifies it: its kind (the table number, 4 to 9), its ticket
// and, for billing entries and property changes, the second half of its key. RemoveChange takes
// exactly these three.
struct PendingEntry {
    int kind = TABLE_REPLIES;
    std::int32_t ticketid = -1;
    std::int32_t subKey = 0;  // billingid for TABLE_BILLABLE, the property type for TABLE_PROPCHANGES
    PendingChange change;
};

// Appends every queued change, table by table in the pending-change manager's order (replies,
// notes, forwards, property changes, billing entries, deletion marks), rows in table order. False
// when a table cannot be read; the rows read before it stay appended.
bool ReadPendingChanges(dvx::SQLite& connection, std::vector<PendingEntry>& entries);

// The queued changes of one ticket, in the same order.
bool ReadPendingChangesOf(dvx::SQLite& connection, std::int32_t ticketid, std::vector<PendingEntry>& entries);

}  // namespace DorvexMobile
