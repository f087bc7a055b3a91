#pragma once
#include <cstdint>

#include "store/ChangeRecords.h"

namespace dvx {
class SQLite;
}

namespace DorvexMobile {

// Queues a new billing entry under the next billing id of its ticket: one above the highest
// queued for it, and at least atLeast (a page's own highest id + 1). The id is chosen and the row
// written in one write transaction, so two writers (the window and dorvex) never take the same
// id and replace each other's entry. Sets entry.billingid; false on failure (nothing written).
bool AddBillingEntry(dvx::SQLite& connection, tagBILLABLE& entry, std::int32_t atLeast = 1);

// Rewrites a queued billing entry in place under its ticket and billing id. Fails, writing
// nothing, when the entry is no longer queued: a synchronisation may have sent it since it was
// read, and writing it again would bill the same work twice.
bool ReplaceBillingEntry(dvx::SQLite& connection, const tagBILLABLE& entry);

}  // namespace DorvexMobile
