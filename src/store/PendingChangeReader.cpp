/*
 * Reads the queued changes of all tickets, or of one ticket, into PendingEntry values carrying the
 * kind, ticket and sub-key that identify each row. ReadAll walks the six queue tables in a fixed
 * order, using one ReadTable instantiation per record type, and each table's rows come ordered by
 * rowid. A ticket id of -1 stands for no ticket filter.
 */
#include "store/PendingChangeReader.h"

#include <sqlite3.h>

#include <string>

#include "store/SQLite.h"
#include "store/SQLiteStatement.h"

namespace DorvexMobile {
namespace {

// Only billing entries and property changes have a second key half; every other kind gets 0.
std::int32_t SubKeyOf(const PendingChange& change) {
    if (const auto* billing = std::get_if<tagBILLABLE>(&change)) return billing->billingid;
    if (const auto* property = std::get_if<tagPROPCHANGE>(&change)) return property->type;
    return 0;
}

// Reads one table into records of its kind; with a ticket id (not -1) only that ticket's rows.
template <typename Record>
bool ReadTable(dvx::SQLite& connection, int table, std::int32_t ticketid, std::vector<PendingEntry>& entries) {
    std::u16string sql = u"SELECT * FROM ";
    sql += FindTable(table)->name;
    if (ticketid != -1) sql += u" WHERE ticketid=?1";
    sql += u" ORDER BY rowid";
    dvx::SQLiteStatement statement;
    if (connection.Prepare(sql.c_str(), statement) != SQLITE_OK || !statement.IsPrepared()) return false;
    if (ticketid != -1 && statement.BindInt(1, ticketid) != SQLITE_OK) return false;
    bool failed = false;
    while (statement.NextRow(failed)) {
        Record record;
        ReadPendingRow(statement, record);
        PendingEntry entry;
        entry.kind = table;
        // Taken from record before record is moved into change.
        entry.ticketid = record.ticketid;
        entry.change = std::move(record);
        entry.subKey = SubKeyOf(entry.change);
        entries.push_back(std::move(entry));
    }
    return !failed;
}

bool ReadAll(dvx::SQLite& connection, std::int32_t ticketid, std::vector<PendingEntry>& entries) {
    // Stops at the first table that cannot be read, leaving the earlier tables' rows appended and
    // the later tables unread.
    return ReadTable<tagREPLY>(connection, TABLE_REPLIES, ticketid, entries) &&
           ReadTable<tagNEWNOTE>(connection, TABLE_NEWNOTES, ticketid, entries) &&
           ReadTable<tagFORWARD>(connection, TABLE_FORWARD, ticketid, entries) &&
           ReadTable<tagPROPCHANGE>(connection, TABLE_PROPCHANGES, ticketid, entries) &&
           ReadTable<tagBILLABLE>(connection, TABLE_BILLABLE, ticketid, entries) &&
           ReadTable<tagDELETE>(connection, TABLE_DELETES, ticketid, entries);
}

}  // namespace

bool ReadPendingChanges(dvx::SQLite& connection, std::vector<PendingEntry>& entries) {
    return ReadAll(connection, -1, entries);
}

bool ReadPendingChangesOf(dvx::SQLite& connection, std::int32_t ticketid, std::vector<PendingEntry>& entries) {
    // -1 is "every ticket" above; no queued change carries it.
    if (ticketid == -1) return true;
    return ReadAll(connection, ticketid, entries);
}

}  // namespace DorvexMobile
