#pragma once
#include <cstdint>
#include <vector>

#include "core/String.h"
#include "store/ChangeRecords.h"

namespace dvx {
class SQLite;
}

namespace DorvexMobile {

// Writing and removing pending changes over an open connection. Every operation returns false
// on failure (the connection's error says why); callers show their own message.

// The text between the parentheses of the change's VALUES clause: fields in order, separated by
// commas, numbers in decimal, texts quoted with every quote doubled, the quote flag as 1 or 0.
bool ValuesText(const PendingChange& change, dvx::String& text);

// "REPLACE INTO <table> VALUES(<values>)": a second change of the same identity replaces the first.
bool StoreChange(const PendingChange& change, dvx::SQLite& connection);

// "DELETE FROM <table> WHERE <key column>='<id>'". The keys of billable (billingid) and
// propchanges (type) are shared by every ticket: remove those with the operations below.
bool RemoveByKey(std::int32_t id, int tableNumber, dvx::SQLite& connection);
// "DELETE FROM <table> WHERE ticketid='<ticketid>' AND <column>='<value>'"; column must be one of
// the table's columns.
bool RemoveByTicketAndSubKey(std::int32_t ticketid, int tableNumber, dvx::SQLite& connection,
                             const char16_t* column, const dvx::String& value);
bool RemovePropertyChange(dvx::SQLite& connection, std::int32_t ticketid, std::int32_t type);
bool RemoveBillingEntry(dvx::SQLite& connection, std::int32_t ticketid, std::int32_t billingid);

// Removes one pending change: kinds 4, 5, 8 and 9 by ticket; 7 the property change of type
// subKey; 6 (and 3, as the pending-change manager calls billing entries) the billing entry with
// billingid subKey. Other kinds fail.
bool RemoveChange(int kind, std::int32_t ticketid, std::int32_t subKey, dvx::SQLite& connection);

// The change queued for a ticket, as a front end loads it back into its form. found tells whether
// a row was queued; false only when the query failed.
bool ReadQueuedChange(dvx::SQLite& connection, std::int32_t ticketid, tagREPLY& record, bool& found);
bool ReadQueuedChange(dvx::SQLite& connection, std::int32_t ticketid, tagNEWNOTE& record, bool& found);
bool ReadQueuedChange(dvx::SQLite& connection, std::int32_t ticketid, tagFORWARD& record, bool& found);

// A ticket's queued billing entries in billing id order; one of them by billing id.
bool ReadQueuedBilling(dvx::SQLite& connection, std::int32_t ticketid, std::vector<tagBILLABLE>& entries);
bool ReadQueuedBillingEntry(dvx::SQLite& connection, std::int32_t ticketid, std::int32_t billingid,
                            tagBILLABLE& entry, bool& found);

}  // namespace DorvexMobile
