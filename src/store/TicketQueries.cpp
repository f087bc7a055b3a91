/*
 * Looks up tickets in the main database by id, display id or typed text, reads and checks deletion
 * marks, sets the attachment wish, and clears the downloaded tables. Lookups by column accept a
 * row only when its text in that column equals the value exactly. Failures, including dvx
 * exceptions caught here, come back as false.
 */
#include "store/TicketQueries.h"

#include <string>

#include "core/Exception.h"
#include "store/SQLite.h"
#include "store/SQLiteStatement.h"
#include "store/Schema.h"
#include "store/SqlText.h"
#include "store/SQLiteTransaction.h"
#include "store/TicketDigests.h"
#include "store/TicketIDRowHandler.h"

namespace DorvexMobile {
namespace {

// A NULL column reads as empty text for the comparison.
bool ReadsAs(const dvx::SQLiteStatement& statement, int position, std::u16string_view value) {
    const char16_t* text = statement.ColumnText(position);
    return std::u16string_view(text ? text : u"") == value;
}

}  // namespace

// Each row overwrites the target, so the last row wins; NULL becomes an empty string.
void TicketIDRowHandler::OnRow(dvx::SQLiteStatement& statement) {
    const char16_t* text = statement.ColumnText(0);
    *target_ = dvx::String(text ? text : u"");
}

// position must be the index of column in the tickets row, as LoadTicket (0) and
// LoadTicketByDisplayId (1) pass. The value is bound, never spliced into the text. The first row
// whose column reads exactly as value is loaded; record stays default otherwise.
bool LoadTicketByColumn(dvx::SQLite& connection, const dvx::String& value, int position, const char16_t* column,
                        TicketRecord& record) {
    record = TicketRecord();
    const TableInfo& tickets = *FindTable(TABLE_TICKETS);
    // Only a real column name may become statement text.
    if (!column || position < 0 || position >= kTicketColumnCount || ColumnPosition(tickets, column) < 0) {
        return false;
    }
    try {
        std::u16string sql = u"SELECT * FROM ";
        sql += tickets.name;
        sql += u" WHERE ";
        sql += column;
        sql += u"=?";
        dvx::SQLiteStatement statement;
        if (connection.Prepare(sql.c_str(), statement) != 0 || !statement.IsPrepared()) return false;
        if (statement.BindText(1, value.View()) != 0) return false;
        bool failed = false;
        while (statement.NextRow(failed)) {
            if (ReadsAs(statement, position, value.View())) {
                ReadTicketRow(statement, record);
                return true;
            }
        }
    } catch (const dvx::Exception&) {
    }
    return false;
}

bool LoadTicket(dvx::SQLite& connection, std::int32_t ticketid, TicketRecord& record) {
    std::u16string id;
    dvx::AppendNumber(id, ticketid);
    // The number is turned into text, because the match compares column text.
    return LoadTicketByColumn(connection, dvx::String(id), 0, u"ticketid", record);
}

bool LoadTicketByDisplayId(dvx::SQLite& connection, const dvx::String& displayId, TicketRecord& record) {
    return LoadTicketByColumn(connection, displayId, 1, u"ticketdisplayid", record);
}

// Trims spaces, tabs and line breaks at both ends, then tries an exact display id. Failing that,
// it takes the lowest rowid under NOCASE, which folds only ASCII letters. For example, "  ab-12 "
// finds "AB-12".
bool FindTicketByTypedId(dvx::SQLite& connection, const dvx::String& typed, TicketRecord& record) {
    std::u16string_view id = typed.View();
    const auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    while (!id.empty() && blank(id.front())) id.remove_prefix(1);
    while (!id.empty() && blank(id.back())) id.remove_suffix(1);
    const dvx::String trimmed(id);
    if (LoadTicketByDisplayId(connection, trimmed, record)) return true;
    record = TicketRecord();
    try {
        dvx::SQLiteStatement statement;
        if (connection.Prepare(u"SELECT * FROM tickets WHERE ticketdisplayid = ? COLLATE NOCASE ORDER BY rowid LIMIT 1",
                               statement) != 0 ||
            !statement.IsPrepared() || statement.BindText(1, trimmed.View()) != 0)
            return false;
        bool failed = false;
        if (statement.NextRow(failed)) {
            ReadTicketRow(statement, record);
            return true;
        }
    } catch (const dvx::Exception&) {
    }
    return false;
}

// Adds to ticketids without clearing it first; false when the query fails to prepare or a step
// fails.
bool ReadDeletionMarks(dvx::SQLite& connection, std::unordered_set<std::int32_t>& ticketids) {
    dvx::SQLiteStatement statement;
    if (connection.Prepare(u"SELECT ticketid FROM deletes", statement) != 0) return false;
    bool failed = false;
    while (statement.NextRow(failed)) ticketids.insert(statement.ColumnNumber(0));
    return !failed;
}

bool SetAttachmentWish(dvx::SQLite& connection, std::int32_t ticketid, bool wanted) {
    // The row stops being what the download gave; recorded inside the write lock, so that no
    // download can come between the two writes.
    dvx::SQLiteTransaction transaction(connection);
    // ForgetTicketDigest must succeed first, because a row written without it would keep a digest
    // that no longer matches.
    if (!transaction.Active() || !ForgetTicketDigest(connection, ticketid)) return false;
    dvx::SQLiteStatement statement;
    if (connection.Prepare(u"UPDATE tickets SET wantatt=?1 WHERE ticketid=?2", statement) != 0 ||
        !statement.IsPrepared() || statement.BindInt(1, wanted ? 1 : 0) != 0 || statement.BindInt(2, ticketid) != 0)
        return false;
    bool failed = false;
    // An UPDATE returns no rows; stepping until the end only runs it and sets failed on error.
    while (statement.NextRow(failed)) {
    }
    statement.Finalise();
    return !failed && transaction.Commit();
}

// The numeric id is quoted into the statement text, and the re-check in text accepts only a row
// whose ticketid reads exactly as that id.
bool IsMarkedForDeletion(dvx::SQLite& connection, std::int32_t ticketid) {
    std::u16string id;
    dvx::AppendNumber(id, ticketid);
    std::u16string sql = u"SELECT * FROM deletes WHERE ticketid=";
    dvx::AppendQuoted(sql, id);
    dvx::SQLiteStatement statement;
    if (connection.Prepare(sql.c_str(), statement) != 0 || !statement.IsPrepared()) return false;
    bool failed = false;
    while (statement.NextRow(failed)) {
        if (ReadsAs(statement, 0, id)) return true;
    }
    return false;
}

// With no matching row the handler never runs and target keeps its old value; the result is Exec's
// own.
bool DisplayIdOf(dvx::SQLite& connection, std::int32_t ticketid, dvx::String& target) {
    try {
        std::u16string sql = u"SELECT ticketdisplayid FROM tickets WHERE ticketid=";
        std::u16string id;
        dvx::AppendNumber(id, ticketid);
        dvx::AppendQuoted(sql, id);
        TicketIDRowHandler handler(&target);
        return connection.Exec(sql.c_str(), &handler);
    } catch (const dvx::Exception&) {
        return false;
    }
}

// Empties only the four tables in the main database; the footprints in the side file remain as
// they were.
bool ClearDownloadedTables(dvx::SQLite& connection) {
    return connection.Exec(u"DELETE FROM tickets; DELETE FROM ticketposts; DELETE FROM notes; DELETE FROM billing;");
}

}  // namespace DorvexMobile
