/*
 * Lists and drops queued changes through a QueueDatabase's connection. Each listed entry is marked
 * with the synchronisation sending it, and drops go through ReplaceQueuedRow.
 */
#include "app/PendingChanges.h"

#include "app/ChangesBeingSent.h"
#include "app/QueueDatabase.h"
#include "store/PendingChangeList.h"
#include "store/SQLite.h"

namespace DorvexMobile {

bool ListPendingChanges(QueueDatabase& database, std::vector<PendingChangeEntry>& entries) {
    const bool complete = ReadPendingChanges(database.Connection(), entries);
    const ChangesBeingSent sending(database.Connection().FileName());
    // sentBy is filled even after a failed read, for the entries read before the failure.
    for (PendingChangeEntry& entry : entries) entry.sentBy = sending.SentBy(entry.change);
    return complete;
}

bool DropPendingChange(QueueDatabase& database, const PendingChangeEntry& entry) {
    return ReplaceQueuedRow(database, entry.change, [&] { return RemovePendingChange(database.Connection(), entry); });
}

}  // namespace DorvexMobile
