#pragma once
#include <vector>

#include "exchange/PushResults.h"

namespace dvx {
class Host;
class SQLite;
}  // namespace dvx

namespace DorvexMobile {

class XMLEventSink;

// Removes every accepted change from its pending table, in one transaction, but only the row
// the push document carried (sent): a change written under the same key since then stays queued.
// An acceptance of something that was not sent removes nothing. Every record is handled even
// after a failure; true when none failed. A record of an unknown type, or a billing entry or
// property change without a readable id, counts as a failed removal.
bool FlushAcceptedChanges(dvx::SQLite& connection, const std::vector<tagPUSHSUCCESS>& successes,
                          const std::vector<PendingChange>& sent);

// The upload step's tail after the verdicts were read: opens the database, reports
// "Flushing Client Data...", flushes, shows the "stale data" error (and marks the results) when
// anything could not be removed, and removes the attachment folders of accepted deletions. Takes
// the PushResults lock.
void ApplyAcceptedChanges(dvx::Host& host, XMLEventSink* sink);

}  // namespace DorvexMobile
