/*
 * Turns the current row of a statement over the tickets table into ticket values. ReadTicketRow
 * reads every column through a RowReader whose counter moves on with each read, so the order of
 * its calls must be the table's column order. ReadTicketListFields reads only the few columns a
 * listing shows, straight from the sqlite3 handle as UTF-8 at the fixed ShownColumn positions.
 * TicketColumnPosition finds any other column's position in the schema.
 */
#include "store/TicketRecord.h"

#include <sqlite3.h>

#include "store/SQLiteStatement.h"
#include "store/Schema.h"

namespace DorvexMobile {
namespace {

// Positions of the shown columns in the tickets table, as ReadTicketRow reads them.
enum ShownColumn : int {
    // These positions must agree with the order of reads in ReadTicketRow: subject is its
    // thirteenth read, counting ticketid as 0, so it sits at 12.
    kDisplayId = 1,
    kStatusId = 4,
    kPriorityId = 5,
    kOwnerStaffId = 8,
    kSubject = 12,
};

// A NULL column gives a null pointer here and so an empty view.
std::string_view Utf8Column(sqlite3_stmt* row, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
    // The length after the text: asking for it first could convert the value a second time.
    return text ? std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(row, column)))
                : std::string_view();
}

// column_ starts at 0 and moves on by one with each read, so every field goes to the next column
// in turn.
class RowReader {
public:
    explicit RowReader(const dvx::SQLiteStatement& statement) : statement_(statement) {}
    void Number(std::int32_t& field) { field = statement_.ColumnNumber(column_++); }
    // Only the value 1 counts as true; 0 or 2 both read as false.
    void Flag(bool& field) { field = statement_.ColumnNumber(column_++) == 1; }
    void Text(dvx::String& field) {
        const char16_t* text = statement_.ColumnText(column_++);
        // A NULL text column becomes an empty string rather than a null one.
        field = dvx::String(text ? text : u"");
    }

private:
    const dvx::SQLiteStatement& statement_;
    int column_ = 0;
};

}  // namespace

void ReadTicketRow(const dvx::SQLiteStatement& statement, TicketRecord& record) {
    record = TicketRecord();
    RowReader r(statement);
    r.Number(record.ticketid);
    r.Text(record.ticketdisplayid);
    r.Flag(record.isnew);
    r.Number(record.departmentid);
    r.Number(record.ticketstatusid);
    r.Number(record.priorityid);
    r.Number(record.emailqueueid);
    r.Number(record.userid);
    r.Number(record.ownerstaffid);
    r.Text(record.fullname);
    r.Text(record.email);
    r.Text(record.lastreplier);
    r.Text(record.subject);
    r.Number(record.dateline);
    r.Text(record.displaydate);
    r.Number(record.lastactivity);
    r.Number(record.laststaffreplytime);
    r.Number(record.slaplanid);
    r.Number(record.ticketslaplanid);
    r.Number(record.duetime);
    r.Number(record.totalreplies);
    r.Text(record.ipaddress);
    r.Number(record.flagtype);
    r.Flag(record.hasnotes);
    r.Flag(record.hasattachments);
    r.Flag(record.isemailed);
    r.Flag(record.edited);
    r.Number(record.editedbystaffid);
    r.Number(record.editeddateline);
    r.Number(record.creator);
    r.Flag(record.hasdraft);
    r.Flag(record.hasbilling);
    r.Flag(record.isphonecall);
    r.Flag(record.isescalated);
    r.Text(record.phoneno);
    r.Flag(record.wantatt);
}

void ReadTicketListFields(const dvx::SQLiteStatement& statement, TicketListFields& fields) {
    sqlite3_stmt* row = statement.Handle();
    // Without a statement handle the fields are reset, so nothing from an earlier row stays
    // behind.
    if (!row) {
        fields = TicketListFields();
        return;
    }
    fields.ticketdisplayid = Utf8Column(row, kDisplayId);
    fields.ticketstatusid = sqlite3_column_int(row, kStatusId);
    fields.priorityid = sqlite3_column_int(row, kPriorityId);
    fields.ownerstaffid = sqlite3_column_int(row, kOwnerStaffId);
    fields.subject = Utf8Column(row, kSubject);
}

int TicketColumnPosition(std::u16string_view column) {
    const TableInfo* tickets = FindTable(TABLE_TICKETS);
    // A schema without the tickets table gives -1, the same as an unknown column.
    return tickets ? ColumnPosition(*tickets, column) : -1;
}

}  // namespace DorvexMobile
