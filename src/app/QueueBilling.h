#pragma once
#include <cstdint>
#include <vector>

#include "core/ChangeRecords.h"

namespace DorvexMobile {

class QueueDatabase;

// The time a user records on a ticket: billing entries queued on the device until a
// synchronisation sends them, numbered per ticket from 1 up.

// What is wrong with the minutes of an entry, as both front ends refuse them.
enum class BillingTimes { Valid, NothingWorked, MoreBillableThanWorked };
BillingTimes CheckBillingTimes(std::int64_t worked, std::int64_t billable);
// The alert that says so: "Please enter a value greater than zero for the time worked." or "The
// time billable cannot be greater than the time worked."; empty for Valid.
const char16_t* BillingTimesAlert(BillingTimes problem);

// A ticket's queued entries in billing id order; false when the query failed (entries then holds
// those read before).
bool ReadBillingEntries(QueueDatabase& database, std::int32_t ticketid, std::vector<tagBILLABLE>& entries);
// One of them; found tells whether it is still queued, false only when the query failed.
bool ReadBillingEntry(QueueDatabase& database, std::int32_t ticketid, std::int32_t billingid, tagBILLABLE& entry,
                      bool& found);

// Queues a new entry under the next billing id of its ticket: one above the highest queued, and at
// least atLeast (one above a page's own highest). Chosen and written in one transaction, so the
// window and dorvex never take the same id. Sets entry.billingid; false when nothing was written.
bool QueueBillingEntry(QueueDatabase& database, tagBILLABLE& entry, std::int32_t atLeast = 1);
// Rewrites a queued entry in place. Fails, writing nothing, when it is no longer queued: a
// synchronisation may have sent it since it was read, and writing it again would bill twice.
// Refused while a synchronisation is sending the entry (QueueDatabase::RefusedBy).
bool RewriteBillingEntry(QueueDatabase& database, const tagBILLABLE& entry);
// Removes a queued entry; false when the delete failed or was refused, as above.
bool DeleteBillingEntry(QueueDatabase& database, std::int32_t ticketid, std::int32_t billingid);

}  // namespace DorvexMobile
