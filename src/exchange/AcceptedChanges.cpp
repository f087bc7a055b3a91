/*
 * Removes the pending rows the server accepted after an upload and deletes the attachment folders
 * of accepted ticket deletions. ApplyAcceptedChanges holds the PushResults lock throughout and
 * passes the success list and the sent changes to FlushAcceptedChanges, which matches each
 * acceptance to a sent change inside one transaction.
 */
#include "exchange/AcceptedChanges.h"

#include "core/Host.h"
#include "exchange/AttachmentFolder.h"
#include "store/DatabaseLifecycle.h"
#include "store/SQLValue.h"
#include "store/SQLiteTickets.h"
#include "store/SQLiteTransaction.h"
#include "store/Schema.h"
#include "store/SentChangeRemoval.h"
#include "exchange/EventSink.h"

namespace DorvexMobile {
namespace {

// The sent change an acceptance speaks of: same kind and ticket, and for billing entries and
// property changes the same billing id or property code.
const PendingChange* FindSent(const std::vector<PendingChange>& sent, const tagPUSHSUCCESS& success,
                              std::int32_t subKey) {
    for (const PendingChange& change : sent) {
        // Kinds share the result-type numbers, so a reply acceptance only looks at replies; the
        // first matching change wins.
        if (KindOf(change) != success.type) continue;
        const bool same = std::visit(
            [&](const auto& r) {
                using Record = std::decay_t<decltype(r)>;
                if (r.ticketid != success.ticketid) return false;
                // A property change is matched by its own type field against the property code
                // from the acceptance's data.
                if constexpr (std::is_same_v<Record, tagBILLABLE>) return r.billingid == subKey;
                else if constexpr (std::is_same_v<Record, tagPROPCHANGE>) return r.type == subKey;
                else return true;
            },
            change);
        if (same) return &change;
    }
    return nullptr;
}

bool RemoveAccepted(dvx::SQLite& connection, const tagPUSHSUCCESS& success, const std::vector<PendingChange>& sent) {
    std::int64_t subKey = 0;
    switch (success.type) {
        case kResultReply:
        case kResultNote:
        case kResultForward:
        case kResultDelete: break;
        case kResultBilling:
        case kResultPropChange:
            if (!ParseInteger(success.data.View(), subKey)) return false;
            break;
        default: return false;
    }
    const PendingChange* change = FindSent(sent, success, static_cast<std::int32_t>(subKey));
    // An acceptance naming nothing that was sent counts as handled, not as a failure.
    return !change || RemoveChangeAsRead(*change, connection);
}

}  // namespace

bool FlushAcceptedChanges(dvx::SQLite& connection, const std::vector<tagPUSHSUCCESS>& successes,
                          const std::vector<PendingChange>& sent) {
    // Waits for the write lock as the download does, rather than failing on a reader's moment.
    dvx::SQLiteTransaction transaction(connection);
    // Without a transaction nothing can be removed, which is a success only when there was nothing
    // to remove.
    if (!transaction.Active()) return successes.empty();
    bool flushed = true;
    for (const tagPUSHSUCCESS& success : successes)
        if (!RemoveAccepted(connection, success, sent)) flushed = false;
    // Commits even after failed removals, so the ones that worked stay removed.
    return transaction.Commit() && flushed;
}

void ApplyAcceptedChanges(dvx::Host& host, XMLEventSink* sink) {
    PushResultsLock results;
    SQLiteTickets db;
    bool flushed = false;
    if (OpenConfigured(db, host)) {
        if (sink) sink->OnStatusText(u"Flushing Client Data...");
        flushed = FlushAcceptedChanges(db, results->successList, results->sentChanges);
    }
    // Also reached when the database could not be opened.
    if (!flushed) {
        results->removalFailed = true;
        dvx::ShowError(host, u"An error occurred while removing client side data entries. Some stale data may "
                             u"remain in your database.");
    }
    // Folders go for every accepted deletion, whether or not the rows were removed, while the lock
    // is still held.
    for (const tagPUSHSUCCESS& success : results->successList)
        if (success.type == kResultDelete) RemoveTicketAttachmentFolder(success.ticketdisplayid);
}

}  // namespace DorvexMobile
