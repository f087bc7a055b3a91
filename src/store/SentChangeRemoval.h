#pragma once
#include <vector>

#include "store/ChangeRecords.h"

namespace dvx {
class SQLite;
}

namespace DorvexMobile {

// Removes a pending change only while its row still holds exactly the values it was read with.
// A change written under the same key after it was read (a reply typed in the window or queued by
// another process while the upload was under way) is a new change and stays queued. True when the
// statement ran, whether or not a row still matched.
bool RemoveChangeAsRead(const PendingChange& change, dvx::SQLite& connection);

// RemoveChangeAsRead for every change, in one transaction that waits for the write lock; true
// when all were removed (or were gone already).
bool RemoveChangesAsRead(const std::vector<PendingChange>& changes, dvx::SQLite& connection);

// Whether a row still holds exactly the values of change (read as RemoveChangeAsRead compares
// them). False when the query failed.
bool StillQueued(const PendingChange& change, dvx::SQLite& connection, bool& queued);

// Whether the connection may write now: the database is not read-only and its write lock can be
// had within the busy timeout. Nothing is changed. The connection's error says why not.
bool CanWrite(dvx::SQLite& connection);

}  // namespace DorvexMobile
