/*
 * Builds SQL for the pending-change tables and reads their rows back. ValuesWriter renders any
 * PendingChange alternative as comma-separated values in column order, and both ValuesText and
 * StoreChange's REPLACE statement use it. Removals build DELETE statements from the table
 * information that FindTable returns. Reads prepare one SELECT with bound parameters and hand each
 * row, parsed by ReadPendingRow, to a sink. Memory failures while building text become false.
 */
#include "store/ChangeQueue.h"

#include <new>
#include <string>

#include "core/Exception.h"
#include "store/SQLite.h"
#include "store/SQLiteStatement.h"
#include "store/SqlText.h"

namespace DorvexMobile {
namespace {

// Appends to a string the caller owns, putting a comma before every value but the first; each
// writer fills one VALUES list, so every statement needs a fresh one.
class ValuesWriter {
public:
    explicit ValuesWriter(std::u16string& text) : text_(text) {}
    ValuesWriter& Number(long long value) {
        Separate();
        dvx::AppendNumber(text_, value);
        return *this;
    }
    ValuesWriter& Text(const dvx::String& value) {
        Separate();
        dvx::AppendQuoted(text_, value.View());
        return *this;
    }

    // Each overload writes the record's fields in the table's column order, the same order
    // ReadPendingRow reads back by index, so changing one side alone mismatches the columns.
    // Example: a property change with ticketid 12, data 3 and type 7 writes "12,3,7".
    void operator()(const tagREPLY& r) { Number(r.ticketid).Text(r.contents).Text(r.filename).Text(r.hw_filename); }
    void operator()(const tagNEWNOTE& r) { Number(r.ticketid).Text(r.contents).Number(r.type); }
    void operator()(const tagBILLABLE& r) {
        Number(r.ticketid).Number(r.billingid).Number(r.workerid).Number(r.timespent).Number(r.timebillable).Text(r.notes);
    }
    void operator()(const tagPROPCHANGE& r) { Number(r.ticketid).Number(r.data).Number(r.type); }
    // The quote flag is written as 1 or 0; reading it back treats only 1 as true.
    void operator()(const tagFORWARD& r) { Number(r.ticketid).Text(r.fwdto).Text(r.contents).Number(r.quote ? 1 : 0); }
    void operator()(const tagDELETE& r) { Number(r.ticketid); }

private:
    void Separate() {
        if (!first_) text_ += u',';
        first_ = false;
    }
    std::u16string& text_;
    bool first_ = true;
};

// Refuses a closed connection before executing; false when either check fails.
bool Run(dvx::SQLite& connection, const std::u16string& sql) { return connection.IsOpen() && connection.Exec(sql.c_str()); }

}  // namespace

bool ValuesText(const PendingChange& change, dvx::String& text) {
    try {
        // Built in a local string and assigned only on success, so text keeps its earlier value
        // when an exception is caught.
        std::u16string values;
        std::visit(ValuesWriter(values), change);
        text = dvx::String(values);
        return true;
    } catch (const dvx::Exception&) {
    } catch (const std::bad_alloc&) {
    }
    return false;
}

bool StoreChange(const PendingChange& change, dvx::SQLite& connection) {
    if (!connection.IsOpen()) return false;
    try {
        // For that property change the statement reads REPLACE INTO <table> VALUES(12,3,7), the
        // name taken from the table information for the change's kind.
        std::u16string sql = u"REPLACE INTO ";
        sql += FindTable(KindOf(change))->name;
        sql += u" VALUES(";
        std::visit(ValuesWriter(sql), change);
        sql += u')';
        return connection.Exec(sql.c_str());
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool RemoveByKey(std::int32_t id, int tableNumber, dvx::SQLite& connection) {
    // An unknown table number fails without touching the connection.
    const TableInfo* table = FindTable(tableNumber);
    if (!table) return false;
    try {
        std::u16string sql = u"DELETE FROM ";
        sql += table->name;
        sql += u" WHERE ";
        sql += table->keyColumn;
        sql += u"='";
        // The id goes inside quotes: id 42 gives DELETE FROM <table> WHERE <key>='42'.
        dvx::AppendNumber(sql, id);
        sql += u'\'';
        return Run(connection, sql);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool RemoveByTicketAndSubKey(std::int32_t ticketid, int tableNumber, dvx::SQLite& connection,
                             const char16_t* column, const dvx::String& value) {
    const TableInfo* table = FindTable(tableNumber);
    // The column name is put into the SQL unquoted, so it must first be found among the table's
    // own columns; a null or unknown name fails. The value, unlike the ticket id, goes through
    // AppendQuoted.
    if (!table || !column || ColumnPosition(*table, column) < 0) return false;
    try {
        std::u16string sql = u"DELETE FROM ";
        sql += table->name;
        sql += u" WHERE ticketid='";
        dvx::AppendNumber(sql, ticketid);
        sql += u"' AND ";
        sql += column;
        sql += u'=';
        dvx::AppendQuoted(sql, value.View());
        return Run(connection, sql);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

namespace {
// Decimal text for the text-typed value of RemoveByTicketAndSubKey: 7 gives "7".
dvx::String Decimal(std::int32_t value) {
    std::u16string text;
    dvx::AppendNumber(text, value);
    return dvx::String(text);
}
}  // namespace

bool RemovePropertyChange(dvx::SQLite& connection, std::int32_t ticketid, std::int32_t type) {
    // dvx::Exception is caught here around building the value and removing;
    // RemoveByTicketAndSubKey itself catches only bad_alloc.
    try {
        return RemoveByTicketAndSubKey(ticketid, TABLE_PROPCHANGES, connection, u"type", Decimal(type));
    } catch (const dvx::Exception&) {
        return false;
    }
}

bool RemoveBillingEntry(dvx::SQLite& connection, std::int32_t ticketid, std::int32_t billingid) {
    try {
        return RemoveByTicketAndSubKey(ticketid, TABLE_BILLABLE, connection, u"billingid", Decimal(billingid));
    } catch (const dvx::Exception&) {
        return false;
    }
}

bool RemoveChange(int kind, std::int32_t ticketid, std::int32_t subKey, dvx::SQLite& connection) {
    // Kinds with one row per ticket are removed by the table's key; property changes and billing
    // entries need subKey to pick one of a ticket's rows.
    switch (kind) {
        case TABLE_REPLIES:
        case TABLE_NEWNOTES:
        case TABLE_FORWARD:
        case TABLE_DELETES: return RemoveByKey(ticketid, kind, connection);
        case TABLE_PROPCHANGES: return RemovePropertyChange(connection, ticketid, subKey);
        case TABLE_BILLING:  // the pending-change manager's number for billing entries
        case TABLE_BILLABLE: return RemoveBillingEntry(connection, ticketid, subKey);
        default: return false;
    }
}

namespace {

// Every row of "SELECT * FROM <table> WHERE ticketid=? [AND <column>=?]". Billing entries come
// in billing id order: an edit rewrites its row, which would otherwise move it to the end.
template <typename Record, typename Sink>
bool ReadRows(dvx::SQLite& connection, int tableNumber, std::int32_t ticketid, const char16_t* column,
              std::int32_t value, Sink sink) {
    const TableInfo* table = FindTable(tableNumber);
    if (!table) return false;
    try {
        // The ticket id and optional sub-key are bound as ?1 and ?2, not written into the text;
        // only the column name is spliced in, and the callers here pass it as a literal.
        std::u16string sql = u"SELECT * FROM ";
        sql += table->name;
        sql += u" WHERE ticketid=?1";
        if (column) {
            sql += u" AND ";
            sql += column;
            sql += u"=?2";
        }
        sql += tableNumber == TABLE_BILLABLE ? u" ORDER BY billingid" : u" ORDER BY rowid";
        dvx::SQLiteStatement statement;
        // A nonzero result and a statement that was not prepared both count as failure.
        if (connection.Prepare(sql.c_str(), statement) != 0 || !statement.IsPrepared()) return false;
        if (statement.BindInt(1, ticketid) != 0) return false;
        if (column && statement.BindInt(2, value) != 0) return false;
        bool failed = false;
        // NextRow returns false both at the end and on an error; failed tells them apart, so an
        // empty result still returns true.
        while (statement.NextRow(failed)) {
            Record record;
            ReadPendingRow(statement, record);
            sink(std::move(record));
        }
        return !failed;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const dvx::Exception&) {
        return false;
    }
}

template <typename Record>
bool ReadOne(dvx::SQLite& connection, int tableNumber, std::int32_t ticketid, Record& record, bool& found) {
    found = false;
    // Every row is still read, but only the first is kept; found stays false only when no row
    // matched.
    return ReadRows<Record>(connection, tableNumber, ticketid, nullptr, 0, [&](Record&& row) {
        if (found) return;
        record = std::move(row);
        found = true;
    });
}

}  // namespace

bool ReadQueuedChange(dvx::SQLite& connection, std::int32_t ticketid, tagREPLY& record, bool& found) {
    return ReadOne(connection, TABLE_REPLIES, ticketid, record, found);
}
bool ReadQueuedChange(dvx::SQLite& connection, std::int32_t ticketid, tagNEWNOTE& record, bool& found) {
    return ReadOne(connection, TABLE_NEWNOTES, ticketid, record, found);
}
bool ReadQueuedChange(dvx::SQLite& connection, std::int32_t ticketid, tagFORWARD& record, bool& found) {
    return ReadOne(connection, TABLE_FORWARD, ticketid, record, found);
}

bool ReadQueuedBilling(dvx::SQLite& connection, std::int32_t ticketid, std::vector<tagBILLABLE>& entries) {
    // Rows are appended; entries already in the vector stay.
    return ReadRows<tagBILLABLE>(connection, TABLE_BILLABLE, ticketid, nullptr, 0,
                                 [&](tagBILLABLE&& row) { entries.push_back(std::move(row)); });
}

bool ReadQueuedBillingEntry(dvx::SQLite& connection, std::int32_t ticketid, std::int32_t billingid,
                            tagBILLABLE& entry, bool& found) {
    found = false;
    // billingid is bound as ?2 to narrow the query to one of the ticket's entries; the first row
    // found is kept.
    return ReadRows<tagBILLABLE>(connection, TABLE_BILLABLE, ticketid, u"billingid", billingid, [&](tagBILLABLE&& row) {
        if (found) return;
        entry = std::move(row);
        found = true;
    });
}

}  // namespace DorvexMobile
