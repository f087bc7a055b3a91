/*
 * Adds and rewrites queued billing entries, each inside a write transaction on the given
 * connection, so that choosing the id or checking the row happens together with the write.
 */
#include "store/BillingEntries.h"

#include <sqlite3.h>

#include <algorithm>

#include "store/ChangeQueue.h"
#include "store/SQLite.h"
#include "store/SQLiteStatement.h"
#include "store/SQLiteTransaction.h"

namespace DorvexMobile {

bool AddBillingEntry(dvx::SQLite& connection, tagBILLABLE& entry, std::int32_t atLeast) {
    dvx::SQLiteTransaction transaction(connection);
    if (!transaction.Active()) return false;
    dvx::SQLiteStatement highest;
    if (connection.Prepare(u"SELECT IFNULL(MAX(billingid), 0) FROM billable WHERE ticketid=?1", highest) != SQLITE_OK ||
        highest.BindInt(1, entry.ticketid) != SQLITE_OK)
        return false;
    bool failed = false;
    if (!highest.NextRow(failed)) return false;
    // IFNULL makes a ticket with no entries read as 0. With a highest id of 4 and atLeast 3 the
    // new id is 5; with no entries and atLeast 1 it is 1.
    const std::int64_t next = std::max<std::int64_t>(highest.ColumnInt64(0) + 1, atLeast);
    highest.Finalise();
    // An id beyond the 32-bit range fails instead of wrapping in the cast below.
    if (next > INT32_MAX) return false;
    const std::int32_t previous = entry.billingid;
    entry.billingid = static_cast<std::int32_t>(next);
    if (StoreChange(entry, connection) && transaction.Commit()) return true;
    // Restores the caller's id, so a failed call leaves entry as it came.
    entry.billingid = previous;
    return false;
}

bool ReplaceBillingEntry(dvx::SQLite& connection, const tagBILLABLE& entry) {
    dvx::SQLiteTransaction transaction(connection);
    if (!transaction.Active()) return false;
    dvx::SQLiteStatement queued;
    if (connection.Prepare(u"SELECT count(*) FROM billable WHERE ticketid=?1 AND billingid=?2", queued) != SQLITE_OK ||
        queued.BindInt(1, entry.ticketid) != SQLITE_OK || queued.BindInt(2, entry.billingid) != SQLITE_OK)
        return false;
    bool failed = false;
    // A failed query or a count of 0 returns here, before anything is written.
    if (!queued.NextRow(failed) || queued.ColumnInt64(0) == 0) return false;
    queued.Finalise();
    return StoreChange(entry, connection) && transaction.Commit();
}

}  // namespace DorvexMobile
