#pragma once
#include <cstdint>

#include "core/ChangeRecords.h"

namespace DorvexMobile {

class QueueDatabase;

// What a user writes on a ticket: a reply, a note, a forward. One of each is queued per ticket,
// and a new one takes the place of the one queued before (see QueuedRowWatch before writing).

// The one queued for a ticket, as a form loads it back. found tells whether one is queued; false
// only when the query failed.
bool ReadQueuedText(QueueDatabase& database, std::int32_t ticketid, tagREPLY& reply, bool& found);
bool ReadQueuedText(QueueDatabase& database, std::int32_t ticketid, tagNEWNOTE& note, bool& found);
bool ReadQueuedText(QueueDatabase& database, std::int32_t ticketid, tagFORWARD& forward, bool& found);

// Queues it for its ticket; false when the write failed or was refused, the one it would replace
// being sent now (QueueDatabase::RefusedBy): nothing changed.
bool QueueReply(QueueDatabase& database, const tagREPLY& reply);
bool QueueNote(QueueDatabase& database, const tagNEWNOTE& note);
bool QueueForward(QueueDatabase& database, const tagFORWARD& forward);

}  // namespace DorvexMobile
