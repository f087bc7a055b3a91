#pragma once
#include <sys/types.h>

#include <functional>
#include <vector>

#include "core/ChangeRecords.h"
#include "core/String.h"

namespace DorvexMobile {

class QueueDatabase;

// Once an upload's body is out, the server may hold what it carries whatever happens next: such a
// change cannot be taken back. While a synchronisation runs, the rows its upload record names are
// therefore shown as being sent and are neither dropped nor replaced (a new reply would not take
// the place of the one the customer receives, but follow it). Both front ends keep to this, through
// the queue's use cases.
class ChangesBeingSent {
public:
    // What the synchronisation running now on the database at databasePath carries; nothing when
    // none runs.
    explicit ChangesBeingSent(const dvx::String& databasePath);

    // The synchronisation's process when its upload carries change, a queued row as read; else 0.
    pid_t SentBy(const PendingChange& change) const;
    // The same for the row queued under change's key (its ticket, and the billing id or property
    // of billing entries and property changes), which a write of change would replace or remove.
    pid_t SentByRowUnderKey(const PendingChange& change, QueueDatabase& database) const;

private:
    pid_t process_ = 0;
    bool all_ = false;  // the record cannot be read: every queued row may be in it
    std::vector<PendingChange> carried_;
};

// The process of the synchronisation running on the database at databasePath: the holder of its
// lock, while it lives; 0 when none runs.
pid_t RunningSynchronisation(const dvx::String& databasePath);

// Before a write that takes the place of, or removes, the row queued under change's key: false when
// a synchronisation running now is sending that row, and then database remembers its process
// (QueueDatabase::RefusedBy).
bool MayReplaceQueuedRow(QueueDatabase& database, const PendingChange& change);

// Runs write, which takes the place of, or removes, the row queued under change's key, in one
// transaction with MayReplaceQueuedRow: a synchronisation recording its upload meanwhile finds
// either the row as written, or its own record refusing the write. False when refused or failed;
// nothing is then changed.
bool ReplaceQueuedRow(QueueDatabase& database, const PendingChange& change, const std::function<bool()>& write);

// "This change is being sent by the synchronisation running now (process N). Try again when it ends."
dvx::String BeingSentText(pid_t process);
// How a listing marks such a row: "being sent (process N)".
dvx::String BeingSentMark(pid_t process);

}  // namespace DorvexMobile
