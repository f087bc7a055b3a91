/*
 * Reads one ticket's posts, notes and billing rows into records. ReadRows prepares a SELECT * with
 * the ticket id bound as ?1 and, for each row, hands a new RowReader and a new record to a lambda
 * that fills the record. RowReader advances its column with each call, so each lambda must call it
 * in exactly the table's column order; a column added or moved in a table shifts every field after
 * it.
 */
#include "store/TicketContents.h"

#include <sqlite3.h>

#include "store/SQLite.h"
#include "store/SQLiteStatement.h"

namespace DorvexMobile {
namespace {

// One per row: column_ starts at 0 for each row.
class RowReader {
public:
    explicit RowReader(const dvx::SQLiteStatement& statement) : statement_(statement) {}
    void Number(std::int32_t& field) { field = statement_.ColumnNumber(column_++); }
    // Only exactly 1 counts as true; NULL reads as whatever ColumnNumber gives for it, and 2 is
    // false.
    void Flag(bool& field) { field = statement_.ColumnNumber(column_++) == 1; }
    void Text(dvx::String& field) {
        const char16_t* text = statement_.ColumnText(column_++);
        // A NULL column becomes an empty string.
        field = dvx::String(text ? text : u"");
    }

private:
    const dvx::SQLiteStatement& statement_;
    int column_ = 0;
};

// Runs a query with the ticket id bound as ?1 and hands each row to read.
template <typename Record, typename Read>
bool ReadRows(dvx::SQLite& connection, const char16_t* sql, std::int32_t ticketid, std::vector<Record>& rows,
              Read read) {
    dvx::SQLiteStatement statement;
    // A failed prepare or bind returns false with nothing appended.
    if (connection.Prepare(sql, statement) != SQLITE_OK || !statement.IsPrepared() ||
        statement.BindInt(1, ticketid) != SQLITE_OK)
        return false;
    bool failed = false;
    // A step error ends the loop with failed set; the records pushed before it stay in rows.
    while (statement.NextRow(failed)) {
        Record record;
        RowReader r(statement);
        read(r, record);
        rows.push_back(std::move(record));
    }
    return !failed;
}

}  // namespace

bool ReadTicketPosts(dvx::SQLite& connection, std::int32_t ticketid, std::vector<TicketPostRecord>& posts) {
    // rowid order is insertion order, i.e. the download's order. The lambda reads all 14 columns,
    // from ticketid to contents.
    return ReadRows(connection, u"SELECT * FROM ticketposts WHERE ticketid=?1 ORDER BY rowid", ticketid, posts,
                    [](RowReader& r, TicketPostRecord& p) {
                        r.Number(p.ticketid);
                        r.Number(p.ticketpostid);
                        r.Number(p.dateline);
                        r.Text(p.displaydate);
                        r.Text(p.fullname);
                        r.Text(p.email);
                        r.Flag(p.hasattachments);
                        r.Flag(p.edited);
                        r.Number(p.editedbystaffid);
                        r.Number(p.editeddateline);
                        r.Number(p.creator);
                        r.Flag(p.isemailed);
                        r.Number(p.staffid);
                        r.Text(p.contents);
                    });
}

bool ReadTicketNotes(dvx::SQLite& connection, std::int32_t ticketid, std::vector<TicketNoteRecord>& notes) {
    // Six columns, with the note's type read as text.
    return ReadRows(connection, u"SELECT * FROM notes WHERE ticketid=?1 ORDER BY rowid", ticketid, notes,
                    [](RowReader& r, TicketNoteRecord& n) {
                        r.Number(n.ticketid);
                        r.Number(n.ticketnoteid);
                        r.Number(n.dateline);
                        r.Text(n.fullname);
                        r.Text(n.contents);
                        r.Text(n.type);
                    });
}

bool ReadTicketBilling(dvx::SQLite& connection, std::int32_t ticketid, std::vector<TicketBillingRecord>& entries) {
    // Seven columns; timespent and timebillable are read as numbers of minutes.
    return ReadRows(connection, u"SELECT * FROM billing WHERE ticketid=?1 ORDER BY rowid", ticketid, entries,
                    [](RowReader& r, TicketBillingRecord& b) {
                        r.Number(b.ticketid);
                        r.Number(b.timetrackid);
                        r.Number(b.dateline);
                        r.Text(b.creatorname);
                        r.Number(b.timespent);
                        r.Number(b.timebillable);
                        r.Text(b.notes);
                    });
}

}  // namespace DorvexMobile
