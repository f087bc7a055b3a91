/*
 * Checks billing minutes and hands reads and writes of queued billing entries to the store on the
 * database's connection. Rewrites and deletions go through ReplaceQueuedRow, which can refuse a
 * row being sent.
 */
#include "app/QueueBilling.h"

#include "app/ChangesBeingSent.h"
#include "app/QueueDatabase.h"
#include "store/BillingEntries.h"
#include "store/ChangeQueue.h"

namespace DorvexMobile {

BillingTimes CheckBillingTimes(std::int64_t worked, std::int64_t billable) {
    // Worked time is checked first, so worked 0 with billable 5 gives NothingWorked, not
    // MoreBillableThanWorked.
    if (worked <= 0) return BillingTimes::NothingWorked;
    // Equal times pass: worked 30 with billable 30 is Valid.
    if (billable > worked) return BillingTimes::MoreBillableThanWorked;
    return BillingTimes::Valid;
}

const char16_t* BillingTimesAlert(BillingTimes problem) {
    switch (problem) {
        case BillingTimes::NothingWorked: return u"Please enter a value greater than zero for the time worked.";
        case BillingTimes::MoreBillableThanWorked: return u"The time billable cannot be greater than the time worked.";
        case BillingTimes::Valid: break;
    }
    // Reached only for Valid, which gives the empty alert.
    return u"";
}

bool ReadBillingEntries(QueueDatabase& database, std::int32_t ticketid, std::vector<tagBILLABLE>& entries) {
    return ReadQueuedBilling(database.Connection(), ticketid, entries);
}

bool ReadBillingEntry(QueueDatabase& database, std::int32_t ticketid, std::int32_t billingid, tagBILLABLE& entry,
                      bool& found) {
    return ReadQueuedBillingEntry(database.Connection(), ticketid, billingid, entry, found);
}

bool QueueBillingEntry(QueueDatabase& database, tagBILLABLE& entry, std::int32_t atLeast) {
    // atLeast only raises the floor: with entries up to 4 queued and atLeast 2, the new id is 5.
    return AddBillingEntry(database.Connection(), entry, atLeast);
}

bool RewriteBillingEntry(QueueDatabase& database, const tagBILLABLE& entry) {
    return ReplaceQueuedRow(database, entry, [&] { return ReplaceBillingEntry(database.Connection(), entry); });
}

bool DeleteBillingEntry(QueueDatabase& database, std::int32_t ticketid, std::int32_t billingid) {
    // A record holding just the key, so that ReplaceQueuedRow is given the row the delete is aimed
    // at.
    tagBILLABLE entry;
    entry.ticketid = ticketid;
    entry.billingid = billingid;
    return ReplaceQueuedRow(database, entry,
                            [&] { return RemoveBillingEntry(database.Connection(), ticketid, billingid); });
}

}  // namespace DorvexMobile
