/*
 * Reads and queues the three per-ticket texts through a QueueDatabase's connection. Reads go
 * straight to ReadQueuedChange, and each write runs StoreChange inside ReplaceQueuedRow, which may
 * refuse it when the row it would replace is being sent.
 */
#include "app/QueueTexts.h"

#include "app/ChangesBeingSent.h"
#include "app/QueueDatabase.h"
#include "store/ChangeQueue.h"

namespace DorvexMobile {

// The three overloads differ only in record type, and the record type picks which queued row is
// read.
bool ReadQueuedText(QueueDatabase& database, std::int32_t ticketid, tagREPLY& reply, bool& found) {
    return ReadQueuedChange(database.Connection(), ticketid, reply, found);
}

bool ReadQueuedText(QueueDatabase& database, std::int32_t ticketid, tagNEWNOTE& note, bool& found) {
    return ReadQueuedChange(database.Connection(), ticketid, note, found);
}

bool ReadQueuedText(QueueDatabase& database, std::int32_t ticketid, tagFORWARD& forward, bool& found) {
    return ReadQueuedChange(database.Connection(), ticketid, forward, found);
}

bool QueueReply(QueueDatabase& database, const tagREPLY& reply) {
    // StoreChange runs only through ReplaceQueuedRow; calling it directly would skip the check on
    // the row being sent.
    return ReplaceQueuedRow(database, reply, [&] { return StoreChange(reply, database.Connection()); });
}

bool QueueNote(QueueDatabase& database, const tagNEWNOTE& note) {
    return ReplaceQueuedRow(database, note, [&] { return StoreChange(note, database.Connection()); });
}

bool QueueForward(QueueDatabase& database, const tagFORWARD& forward) {
    return ReplaceQueuedRow(database, forward, [&] { return StoreChange(forward, database.Connection()); });
}

}  // namespace DorvexMobile
