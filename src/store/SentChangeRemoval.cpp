/*
 * Removes or looks for a queued change by comparing every column it was read with. MatchOf turns
 * each alternative of a PendingChange into an ExactMatch, which builds " FROM table WHERE …" with
 * one numbered placeholder per column. Run puts the verb in front, binds the remembered values by
 * their numbers and steps through the result. RemoveChangesAsRead runs the per-change deletes
 * inside one transaction, StillQueued counts the rows a SELECT 1 gives, and CanWrite only probes
 * for the write lock.
 */
#include "store/SentChangeRemoval.h"

#include <sqlite3.h>

#include <new>
#include <string>
#include <vector>

#include "store/SQLite.h"
#include "store/SQLiteStatement.h"
#include "store/SQLiteTransaction.h"

namespace DorvexMobile {
namespace {

// One column compared the way ReadPendingRow read it: a NULL text as "", a NULL number as 0, the
// forward's quote flag as "is 1".
class ExactMatch {
public:
    // The text starts at " FROM" so that Run can put any verb in front: "DELETE" + " FROM replies
    // WHERE …" gives a complete statement.
    explicit ExactMatch(const char16_t* table) : sql_(u" FROM ") {
        sql_ += table;
        sql_ += u" WHERE ";
    }

    // IFNULL makes a NULL column equal to a value of 0, as ReadPendingRow read it.
    ExactMatch& Number(const char16_t* column, std::int64_t value) {
        Condition(u"IFNULL(", column, u",0)=?");
        numbers_.emplace_back(Next(), value);
        return *this;
    }
    ExactMatch& Flag(const char16_t* column, bool value) {
        // In SQLite the inner comparison yields 1 or 0, which is then compared with the bound 1 or
        // 0; a stored 2 therefore gives 0 and matches false.
        Condition(u"(IFNULL(", column, u",0)=1)=?");
        numbers_.emplace_back(Next(), value ? 1 : 0);
        return *this;
    }
    ExactMatch& Text(const char16_t* column, const dvx::String& value) {
        Condition(u"IFNULL(", column, u",'')=?");
        // Only a view is kept, so the String it views must outlive Run; in MatchOf it belongs to
        // the change being matched.
        texts_.emplace_back(Next(), value.View());
        return *this;
    }

    // Runs verb (DELETE, SELECT 1) on the matching rows; rows counts the rows a SELECT gave.
    bool Run(dvx::SQLite& connection, const char16_t* verb, int* rows = nullptr) const {
        const std::u16string sql = verb + sql_;
        dvx::SQLiteStatement statement;
        if (connection.Prepare(sql.c_str(), statement) != SQLITE_OK || !statement.IsPrepared()) return false;
        // Each value is bound to the number it was given when added, so numbers and texts may be
        // added in any mix.
        for (const auto& [parameter, value] : numbers_)
            if (statement.BindInt(parameter, value) != SQLITE_OK) return false;
        for (const auto& [parameter, value] : texts_)
            if (statement.BindText(parameter, value) != SQLITE_OK) return false;
        bool failed = false;
        int found = 0;
        while (statement.NextRow(failed)) ++found;
        if (rows) *rows = found;
        return !failed;
    }

private:
    // parameters_ still holds the count before this condition, so the first gets no " AND ": for a
    // reply this yields "IFNULL(ticketid,0)=? AND IFNULL(contents,'')=? AND …" with placeholders 1
    // to 4.
    void Condition(const char16_t* before, const char16_t* column, const char16_t* after) {
        if (parameters_) sql_ += u" AND ";
        sql_ += before;
        sql_ += column;
        sql_ += after;
    }
    // Numbers start at 1, as SQLite's parameters do.
    int Next() { return ++parameters_; }

    std::u16string sql_;
    int parameters_ = 0;
    std::vector<std::pair<int, std::int64_t>> numbers_;
    std::vector<std::pair<int, std::u16string_view>> texts_;
};

// The columns compared for each kind of change; a delete is matched on its ticket id alone.
struct MatchOf {
    ExactMatch operator()(const tagREPLY& r) const {
        ExactMatch m(u"replies");
        m.Number(u"ticketid", r.ticketid).Text(u"contents", r.contents).Text(u"filename", r.filename);
        m.Text(u"hw_filename", r.hw_filename);
        return m;
    }
    ExactMatch operator()(const tagNEWNOTE& r) const {
        ExactMatch m(u"newnotes");
        m.Number(u"ticketid", r.ticketid).Text(u"contents", r.contents).Number(u"type", r.type);
        return m;
    }
    ExactMatch operator()(const tagBILLABLE& r) const {
        ExactMatch m(u"billable");
        m.Number(u"ticketid", r.ticketid).Number(u"billingid", r.billingid).Number(u"workerid", r.workerid);
        m.Number(u"timespent", r.timespent).Number(u"timebillable", r.timebillable).Text(u"notes", r.notes);
        return m;
    }
    ExactMatch operator()(const tagPROPCHANGE& r) const {
        ExactMatch m(u"propchanges");
        m.Number(u"ticketid", r.ticketid).Number(u"data", r.data).Number(u"type", r.type);
        return m;
    }
    ExactMatch operator()(const tagFORWARD& r) const {
        ExactMatch m(u"forward");
        m.Number(u"ticketid", r.ticketid).Text(u"fwdto", r.fwdto).Text(u"contents", r.contents);
        m.Flag(u"quote", r.quote);
        return m;
    }
    ExactMatch operator()(const tagDELETE& r) const {
        ExactMatch m(u"deletes");
        m.Number(u"ticketid", r.ticketid);
        return m;
    }
};

}  // namespace

// A failed allocation while the statement text is built gives false. A DELETE that matched no row
// still gives true.
bool RemoveChangeAsRead(const PendingChange& change, dvx::SQLite& connection) {
    if (!connection.IsOpen()) return false;
    try {
        return std::visit(MatchOf{}, change).Run(connection, u"DELETE");
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Every change is tried even after one fails; the result is false when any failed or the commit
// failed.
bool RemoveChangesAsRead(const std::vector<PendingChange>& changes, dvx::SQLite& connection) {
    if (changes.empty()) return true;
    dvx::SQLiteTransaction transaction(connection);
    if (!transaction.Active()) return false;
    bool removed = true;
    for (const PendingChange& change : changes)
        if (!RemoveChangeAsRead(change, connection)) removed = false;
    return transaction.Commit() && removed;
}

// queued is cleared first, so it is false on every failure path.
bool StillQueued(const PendingChange& change, dvx::SQLite& connection, bool& queued) {
    queued = false;
    if (!connection.IsOpen()) return false;
    try {
        int rows = 0;
        if (!std::visit(MatchOf{}, change).Run(connection, u"SELECT 1", &rows)) return false;
        queued = rows > 0;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool CanWrite(dvx::SQLite& connection) {
    if (!connection.IsOpen()) return false;
    // A result of 1 means the main database was opened read-only.
    if (sqlite3_db_readonly(connection.Handle(), "main") == 1) return false;
    dvx::SQLiteTransaction probe(connection);
    return probe.Active();  // rolled back when it goes
}

}  // namespace DorvexMobile
