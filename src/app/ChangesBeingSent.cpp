/*
 * Finds out which queued changes a running synchronisation is uploading, so that edits do not
 * replace or remove them. The constructor reads the upload record beside the database and asks who
 * holds the lock. SentBy and SentByRowUnderKey compare a change with what the record carries.
 * ReplaceQueuedRow wraps a write and this check in one transaction and leaves the refusing process
 * on the database for the caller's message.
 */
#include "app/ChangesBeingSent.h"

#include <signal.h>

#include <cerrno>

#include "app/QueueDatabase.h"
#include "store/OutboxFile.h"
#include "store/SQLite.h"
#include "store/SQLiteTransaction.h"
#include "store/SentChangeRemoval.h"
#include "store/SyncLock.h"

namespace DorvexMobile {
namespace {

std::int32_t TicketOf(const PendingChange& change) {
    // Every change type has a ticketid, so one generic visitor reads it whatever the variant
    // holds.
    return std::visit([](const auto& r) { return r.ticketid; }, change);
}

// The identity the queue keeps one row for.
bool SameKey(const PendingChange& a, const PendingChange& b) {
    if (KindOf(a) != KindOf(b) || TicketOf(a) != TicketOf(b)) return false;
    if (const auto* billing = std::get_if<tagBILLABLE>(&a))
        return billing->billingid == std::get<tagBILLABLE>(b).billingid;
    if (const auto* property = std::get_if<tagPROPCHANGE>(&a))
        return property->type == std::get<tagPROPCHANGE>(b).type;
    // Kinds other than billing entries and property changes are keyed by kind and ticket alone, so
    // each ticket has one row of each.
    return true;
}

}  // namespace

pid_t RunningSynchronisation(const dvx::String& databasePath) {
    // kill with signal 0 only tests for the process: success, or EPERM (it exists but belongs to
    // another user), means it is alive, and a holder of 0 or less means no lock.
    const pid_t holder = databasePath.IsEmpty() ? 0 : SyncLock::Holder(databasePath);
    // A process that inherited the lock from one gone is no synchronisation.
    return holder > 0 && (::kill(holder, 0) == 0 || errno == EPERM) ? holder : 0;
}

ChangesBeingSent::ChangesBeingSent(const dvx::String& databasePath) {
    if (databasePath.IsEmpty()) return;
    // The record before the holder: a synchronisation that ends in between leaves nothing marked.
    std::vector<OutboxEntry> entries;
    OutboxFile record(databasePath);
    const OutboxFile::Loaded loaded = record.Load(entries);
    // Without any record nothing is being sent, and the lock is not even consulted.
    if (loaded == OutboxFile::Loaded::None) return;
    process_ = RunningSynchronisation(databasePath);
    if (process_ == 0) return;
    // Any load result other than Read means the record could not be read fully, so every queued
    // row is treated as possibly carried.
    all_ = loaded != OutboxFile::Loaded::Read;
    // Settled entries are finished and no longer block edits.
    for (OutboxEntry& entry : entries)
        if (entry.state != OutboxState::Settled) carried_.push_back(std::move(entry.change));
}

pid_t ChangesBeingSent::SentBy(const PendingChange& change) const {
    if (all_) return process_;
    for (const PendingChange& carried : carried_)
        if (SameChange(carried, change)) return process_;
    return 0;
}

pid_t ChangesBeingSent::SentByRowUnderKey(const PendingChange& change, QueueDatabase& database) const {
    // With an unreadable record any row under any key may be carried, so the process is returned
    // without looking.
    if (process_ == 0 || all_) return process_;
    for (const PendingChange& carried : carried_) {
        if (!SameKey(carried, change)) continue;
        // A query that fails counts as the row being there: nothing is replaced unseen.
        bool queued = false;
        // A carried row with the same key that has since left the queue no longer blocks the
        // write.
        if (!StillQueued(carried, database.Connection(), queued) || queued) return process_;
    }
    return 0;
}

bool MayReplaceQueuedRow(QueueDatabase& database, const PendingChange& change) {
    const pid_t process = ChangesBeingSent(database.Connection().FileName()).SentByRowUnderKey(change, database);
    // Stored even when it is 0, so a refusal left by an earlier call is cleared.
    database.SetRefusedBy(process);
    return process == 0;
}

bool ReplaceQueuedRow(QueueDatabase& database, const PendingChange& change, const std::function<bool()>& write) {
    // Cleared first, so a failed transaction or write is not taken for a refusal.
    database.SetRefusedBy(0);
    dvx::SQLiteTransaction transaction(database.Connection());
    // Short-circuit order matters: the check runs inside the transaction, write runs only when it
    // is allowed, and Commit is reached only when every earlier step succeeds.
    return transaction.Active() && MayReplaceQueuedRow(database, change) && write() && transaction.Commit();
}

dvx::String BeingSentText(pid_t process) {
    dvx::String text;
    text.Format(u"This change is being sent by the synchronisation running now (process %d). Try again when it ends.",
                static_cast<int>(process));
    return text;
}

dvx::String BeingSentMark(pid_t process) {
    dvx::String text;
    text.Format(u"being sent (process %d)", static_cast<int>(process));
    return text;
}

}  // namespace DorvexMobile
