/*
 * Builds the ticket list query from the stored settings, steps through its rows with a prepared
 * statement, and feeds them with their deletion marks into a sink. LoadTicketList runs the whole
 * filling in order: ensure the database, start a reader, read the marks and then the rows, finish
 * the statement, sort, and mark new activity. Any failure, a thrown dvx::Exception included, ends
 * in one generic error box, and a refused query shows the database's own error before it. Only a
 * stop by the user returns false silently.
 */
#include "app/TicketList.h"

#include "app/LoginData.h"
#include "app/NewActivity.h"
#include "app/TicketDatabase.h"
#include "core/AutoWaitCursor.h"
#include "core/Exception.h"
#include "core/Host.h"
#include "store/SQLiteStatement.h"
#include "store/SQLiteTickets.h"
#include "store/TicketListQuery.h"
#include "store/TicketQueries.h"
#include "store/TicketRecord.h"

namespace DorvexMobile {

ListQueryInputs CurrentListQueryInputs() {
    ListQueryInputs in = StoredListQueryInputs();
    // Unless every bit of kViewAll is set, the list is narrowed to the logged-in staff member; a
    // single view bit set is enough to take the staff id.
    if ((in.viewBits & kViewAll) != kViewAll) in.staffId = CurrentLogin()->staffid;
    return in;
}

struct TicketListReader::Query {
    dvx::SQLiteStatement statement;
    // Column position of the active sort key, set by each Start; -1 until then.
    int sortNumber = -1;
    // The positions of the id and last-activity columns are looked up once, when the reader is
    // made.
    int ticketId = TicketColumnPosition(u"ticketid");
    int lastActivity = TicketColumnPosition(u"lastactivity");
};

TicketListReader::TicketListReader(TicketDatabase& database)
    : database_(database), query_(std::make_unique<Query>()) {}

TicketListReader::~TicketListReader() = default;

bool TicketListReader::Start(const ListQueryInputs& inputs) {
    // Resolved from the same sort column the query is built with, so SortNumber reads the column
    // the rows are ordered by.
    query_->sortNumber = TicketColumnPosition(SortKeyOf(inputs.sortColumn).orderBy);
    const dvx::String sql = BuildTicketListQuery(inputs);
    // Success needs both a zero result from Prepare and a statement that is actually prepared.
    return database_.Connection().Prepare(sql.c_str(), query_->statement) == 0 && query_->statement.IsPrepared();
}

dvx::String TicketListReader::QueryErrorText() const {
    dvx::String text;
    text.Format(u"An error occurred while querying the database! SQL Error #%d: '%s'",
                database_.Connection().ErrorCode(), database_.Connection().ErrorText());
    return text;
}

bool TicketListReader::Next(bool& failed) { return query_->statement.NextRow(failed); }

void TicketListReader::Read(TicketRecord& ticket) const { ReadTicketRow(query_->statement, ticket); }

void TicketListReader::ReadListed(TicketListFields& fields) const { ReadTicketListFields(query_->statement, fields); }

std::int32_t TicketListReader::SortNumber() const { return query_->statement.ColumnNumber(query_->sortNumber); }

std::int32_t TicketListReader::TicketId() const { return query_->statement.ColumnNumber(query_->ticketId); }

std::int32_t TicketListReader::LastActivity() const {
    return query_->statement.ColumnNumber(query_->lastActivity);
}

void TicketListReader::Finish() { query_->statement.Finalise(); }

bool ReadDeletionMarks(TicketDatabase& database, std::unordered_set<std::int32_t>& ticketids) {
    return ReadDeletionMarks(database.Connection(), ticketids);
}

namespace {

// The marks first, then the rows of a started reader.
bool ReadRows(TicketDatabase& database, TicketListReader& reader, TicketListSink& sink) {
    std::unordered_set<std::int32_t> deleted;
    // The marks are read before any row, so no row is added without its mark, and a failed read
    // adds no rows at all.
    if (!ReadDeletionMarks(database, deleted)) return false;
    TicketRecord ticket;
    bool failed = false;
    while (reader.Next(failed)) {
        reader.Read(ticket);
        // Each row's mark is looked up by its ticket id in the set read above.
        sink.Add(ticket, deleted.count(ticket.ticketid) != 0);
    }
    // Next returns false both at the end and on an error, and only failed tells the two apart.
    return !failed;
}

}  // namespace

bool ReadTicketList(TicketDatabase& database, const ListQueryInputs& inputs, TicketListSink& sink) {
    TicketListReader reader(database);
    return reader.Start(inputs) && ReadRows(database, reader, sink);
}

bool LoadTicketList(dvx::Host& host, DatabaseResetListener* listener, const ListQueryInputs& inputs,
                    TicketListSink& sink) {
    bool ok = false;
    try {
        TicketDatabase database;
        const EnsureOutcome outcome = database.Ensure(host, listener);
        // Stopped by the user: this is the one false return that shows no error box.
        if (outcome == EnsureOutcome::Stopped) return false;
        // Any other outcome leaves ok false, so the generic error box below is shown.
        if (outcome == EnsureOutcome::Ready) {
            dvx::AutoWaitCursor wait(host);
            TicketListReader reader(database);
            if (!reader.Start(inputs)) {
                // The database's own error comes first. ok stays false, so the generic box follows
                // it.
                dvx::ShowError(host, reader.QueryErrorText());
            } else {
                ok = ReadRows(database, reader, sink);
                // Finished before the marks are loaded, so the database is free for the
                // NewActivity read.
                reader.Finish();
                // Filled in the order a re-sort gives, so that a row does not jump when re-sorted.
                if (ok) sink.Sort(inputs.sortColumn, inputs.sortDirection);
                NewActivity marks;
                // Marks are applied only after the sort, and only when they loaded. A failed load
                // leaves the rows unmarked, but the list still counts as filled.
                if (ok && marks.Load(database)) sink.MarkNew(marks);
            }
        }
    } catch (const dvx::Exception&) {
        // An exception anywhere above, including one during the database check, becomes the same
        // generic failure.
        ok = false;
    }
    if (!ok) dvx::ShowError(host, u"An error occurred while querying the database!");
    return ok;
}

}  // namespace DorvexMobile
