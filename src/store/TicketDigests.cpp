/*
 * Keeps, in a side file next to the ticket database, a footprint of every downloaded ticket: its
 * row ids in the four downloaded tables and a digest of its chunk. Alongside sit the generation
 * those footprints belong to, a log of local writes, the digest and row counts of the answer last
 * imported, and the tickets the last import changed. SaveTicketDigests replaces all of it after an
 * import, and LoadTicketDigests reads it back only while the stored generation matches.
 * ForgetTicketDigest clears one ticket's digest and appends a mark before a local write. Save then
 * drops the digests of marks newer than the forgetMark the import read, and trims the older ones.
 */
#include "store/TicketDigests.h"

#include <sqlite3.h>

#include <cstring>

#include "store/SQLite.h"
#include "store/SQLiteStatement.h"
#include "store/SQLiteTransaction.h"
#include "store/SideFile.h"

namespace DorvexMobile {
namespace {

// Run on every open; IF NOT EXISTS lets it repeat harmlessly. import_state holds one row at most,
// because Save empties it before inserting. position keeps download order. mark aliases the rowid,
// so ForgetTicketDigest, which inserts only ticketid, gets the next rowid.
constexpr const char* kTables =
    "CREATE TABLE IF NOT EXISTS import_state (generation INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS import_tickets (position INTEGER PRIMARY KEY, ticketid INTEGER, digest BLOB,"
    " ticketrow INTEGER NOT NULL, postsfirst INTEGER NOT NULL, postslast INTEGER NOT NULL,"
    " notesfirst INTEGER NOT NULL, noteslast INTEGER NOT NULL, billingfirst INTEGER NOT NULL,"
    " billinglast INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS import_tickets_id ON import_tickets (ticketid);"
    // Local writes to tickets rows, in order; an import drops the digests of those after its read.
    "CREATE TABLE IF NOT EXISTS import_forgotten (mark INTEGER PRIMARY KEY, ticketid INTEGER NOT NULL);"
    // The answer whose text the rows are, while no local write has changed them.
    "CREATE TABLE IF NOT EXISTS import_answer (generation INTEGER NOT NULL, digest TEXT NOT NULL,"
    " tickets INTEGER NOT NULL, posts INTEGER NOT NULL, notes INTEGER NOT NULL, billing INTEGER NOT NULL);"
    // The tickets the import of togen rewrote or removed since fromgen.
    "CREATE TABLE IF NOT EXISTS import_delta_of (fromgen INTEGER NOT NULL, togen INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS import_delta (ticketid INTEGER PRIMARY KEY);";

// sqlite3_exec runs each semicolon-separated statement in turn and stops at the first error; error
// text is discarded and only success is reported.
bool Run(dvx::SQLite& connection, const char* sql) {
    return sqlite3_exec(connection.Handle(), sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// A failed prepare leaves handle null, so the statement adopts nothing; every caller checks
// IsPrepared before binding or stepping.
dvx::SQLiteStatement Prepare(dvx::SQLite& connection, const char* sql) {
    sqlite3_stmt* handle = nullptr;
    sqlite3_prepare_v2(connection.Handle(), sql, -1, &handle, nullptr);
    dvx::SQLiteStatement statement;
    statement.Adopt(handle);
    return statement;
}

// Runs a prepared statement with its bindings to the end; false on any error.
bool RunToEnd(dvx::SQLiteStatement& statement) {
    // An unprepared statement counts as a failure, so callers need no separate check before
    // running it.
    if (!statement.IsPrepared()) return false;
    int rc = SQLITE_ROW;
    while (rc == SQLITE_ROW) rc = sqlite3_step(statement.Handle());
    // Resetting lets the same statement be rebound and run again in a loop; sqlite3_reset keeps
    // the earlier bindings.
    sqlite3_reset(statement.Handle());
    return rc == SQLITE_DONE;
}

// Any caller that opens through here may query every table without checking that it exists.
bool OpenTables(const dvx::String& databasePath, dvx::SQLite& side) {
    return OpenSideFile(databasePath, side) && Run(side, kTables);
}

// Yields the first column of the first row, or otherwise when the statement fails or returns no
// row. For example, an empty import_state gives 0.
std::int64_t One(dvx::SQLite& connection, const char* sql, std::int64_t otherwise) {
    dvx::SQLiteStatement statement = Prepare(connection, sql);
    if (!statement.IsPrepared() || sqlite3_step(statement.Handle()) != SQLITE_ROW) return otherwise;
    return sqlite3_column_int64(statement.Handle(), 0);
}

// An empty String comes back when SQLite reports no file name for the main schema.
dvx::String DatabasePathOf(dvx::SQLite& database) {
    const char* file = sqlite3_db_filename(database.Handle(), "main");
    return file ? dvx::String::FromUtf8(file) : dvx::String();
}

}  // namespace

// A non-zero ticketRow adds one row; each non-empty span adds last - first + 1. For example, posts
// {10, 12} adds 3 to rows[1], and a default span {0, -1} adds nothing.
RowCounts RowsOf(std::span<const TicketFootprint> tickets) {
    RowCounts rows{};
    for (const TicketFootprint& t : tickets) {
        rows[0] += t.ticketRow ? 1 : 0;
        const RowSpan* spans[] = {&t.posts, &t.notes, &t.billing};
        for (std::size_t i = 0; i < 3; ++i) rows[i + 1] += spans[i]->Empty() ? 0 : spans[i]->last - spans[i]->first + 1;
    }
    return rows;
}

// A zero generation or an empty digest returns false without opening the side file. A match needs
// the row Save stored, and ForgetTicketDigest deletes that row, so any local write since the
// import makes this false.
bool IsLastAnswer(const dvx::String& databasePath, std::int64_t generation, const std::string& answerDigest,
                  RowCounts& rows) {
    if (generation == 0 || answerDigest.empty()) return false;
    dvx::SQLite side;
    if (!OpenTables(databasePath, side)) return false;
    dvx::SQLiteStatement last = Prepare(side,
                                        "SELECT tickets, posts, notes, billing FROM import_answer"
                                        " WHERE generation = ?1 AND digest = ?2");
    if (!last.IsPrepared()) return false;
    sqlite3_bind_int64(last.Handle(), 1, generation);
    sqlite3_bind_text(last.Handle(), 2, answerDigest.data(), static_cast<int>(answerDigest.size()), SQLITE_STATIC);
    if (sqlite3_step(last.Handle()) != SQLITE_ROW) return false;
    // Columns come out in the order tickets, posts, notes, billing, which is the RowCounts order.
    for (int i = 0; i < 4; ++i) rows[static_cast<std::size_t>(i)] = sqlite3_column_int64(last.Handle(), i);
    return true;
}

namespace {

// Groups footprint rows (ticketid, ticketrow or NULL for a ticket that went, the spans of posts
// and notes) by ticket, in the order they come.
bool ReadChangedTickets(dvx::SQLiteStatement& rows, std::vector<ChangedTicket>& tickets) {
    // Rows must come sorted by ticketid, so consecutive rows with the same id join one
    // ChangedTicket. A NULL in column 1 comes only from a LEFT JOIN miss, since
    // import_tickets.ticketrow is NOT NULL, and leaves that ticket without footprints. Billing
    // spans are not read and stay empty.
    sqlite3_stmt* h = rows.Handle();
    // A failed prepare gives a null handle, and the SQLITE_ERROR start makes the result false.
    int rc = h ? SQLITE_ROW : SQLITE_ERROR;
    while (h && (rc = sqlite3_step(h)) == SQLITE_ROW) {
        // A footprint without a numeric id aborts the whole read; tickets keeps whatever was
        // already grouped.
        if (sqlite3_column_type(h, 0) == SQLITE_NULL) return false;  // a ticket no id tells apart
        const std::int64_t ticketid = sqlite3_column_int64(h, 0);
        if (tickets.empty() || tickets.back().ticketid != ticketid) tickets.push_back({ticketid, {}});
        if (sqlite3_column_type(h, 1) == SQLITE_NULL) continue;  // the ticket went
        TicketFootprint& t = tickets.back().footprints.emplace_back();
        t.ticketid = ticketid;
        t.ticketRow = sqlite3_column_int64(h, 1);
        t.posts = {sqlite3_column_int64(h, 2), sqlite3_column_int64(h, 3)};
        t.notes = {sqlite3_column_int64(h, 4), sqlite3_column_int64(h, 5)};
    }
    return rc == SQLITE_DONE;
}

// True when the query yields at least one row with first and second bound to ?1 and ?2.
bool IsStateOf(dvx::SQLite& side, const char* sql, std::int64_t first, std::int64_t second) {
    dvx::SQLiteStatement step = Prepare(side, sql);
    if (!step.IsPrepared()) return false;
    sqlite3_bind_int64(step.Handle(), 1, first);
    sqlite3_bind_int64(step.Handle(), 2, second);
    return sqlite3_step(step.Handle()) == SQLITE_ROW;
}

}  // namespace

// Accepts only a step recorded from fromGeneration to toGeneration whose toGeneration is still the
// generation of the stored footprints.
bool LoadImportDelta(dvx::SQLite& side, std::int64_t fromGeneration, std::int64_t toGeneration,
                     std::vector<ChangedTicket>& changed) {
    changed.clear();
    if (fromGeneration <= 0 || toGeneration <= 0 ||
        !IsStateOf(side,
                   "SELECT 1 FROM import_delta_of, import_state WHERE fromgen = ?1 AND togen = ?2"
                   " AND generation = togen",
                   fromGeneration, toGeneration))
        return false;
    // The LEFT JOIN keeps delta tickets that have no footprints left (removed tickets). Ordering
    // by position returns each ticket's footprints in download order.
    dvx::SQLiteStatement rows = Prepare(side,
                                        "SELECT d.ticketid, t.ticketrow, t.postsfirst, t.postslast, t.notesfirst,"
                                        " t.noteslast FROM import_delta d LEFT JOIN import_tickets t"
                                        " ON t.ticketid = d.ticketid ORDER BY d.ticketid, t.position");
    return ReadChangedTickets(rows, changed);
}

bool LoadRecordedTickets(dvx::SQLite& side, std::int64_t generation, std::vector<ChangedTicket>& tickets) {
    tickets.clear();
    // "AND ?2" with 1 bound is always true; it only fills IsStateOf's second parameter.
    if (generation <= 0 || !IsStateOf(side, "SELECT 1 FROM import_state WHERE generation = ?1 AND ?2", generation, 1))
        return false;
    dvx::SQLiteStatement rows = Prepare(side,
                                        "SELECT ticketid, ticketrow, postsfirst, postslast, notesfirst, noteslast"
                                        " FROM import_tickets ORDER BY ticketid, position");
    return ReadChangedTickets(rows, tickets);
}

bool LoadTicketDigests(const dvx::String& databasePath, std::int64_t generation, KnownTickets& known) {
    known = KnownTickets();
    dvx::SQLite side;
    if (!OpenTables(databasePath, side)) return false;
    // One snapshot: the footprints and the mark must belong together.
    if (!Run(side, "BEGIN")) return false;
    // With no marks this is 0, and Save then treats every later mark as newer.
    known.forgetMark = One(side, "SELECT ifnull(max(mark), 0) FROM import_forgotten", 0);
    // A zero generation is never current, and an empty import_state reads as 0 here, so neither
    // matches.
    const bool current = generation != 0 && One(side, "SELECT generation FROM import_state", 0) == generation;
    bool read = current;
    if (current) {
        dvx::SQLiteStatement rows = Prepare(side,
                                            "SELECT ticketid, digest, ticketrow, postsfirst, postslast, notesfirst,"
                                            " noteslast, billingfirst, billinglast FROM import_tickets ORDER BY position");
        sqlite3_stmt* h = rows.Handle();
        int rc = h ? SQLITE_ROW : SQLITE_ERROR;
        while (h && (rc = sqlite3_step(h)) == SQLITE_ROW) {
            TicketFootprint& t = known.tickets.emplace_back();
            // A NULL id stays an empty optional, as Save wrote it.
            if (sqlite3_column_type(h, 0) != SQLITE_NULL) t.ticketid = sqlite3_column_int64(h, 0);
            // A digest is kept only when the blob is exactly 32 bytes. A forgotten digest is NULL,
            // reads as 0 bytes and stays empty, so that ticket is rewritten.
            if (sqlite3_column_bytes(h, 1) == static_cast<int>(TicketDigest().size())) {
                t.digest.emplace();
                std::memcpy(t.digest->data(), sqlite3_column_blob(h, 1), t.digest->size());
            }
            t.ticketRow = sqlite3_column_int64(h, 2);
            t.posts = {sqlite3_column_int64(h, 3), sqlite3_column_int64(h, 4)};
            t.notes = {sqlite3_column_int64(h, 5), sqlite3_column_int64(h, 6)};
            t.billing = {sqlite3_column_int64(h, 7), sqlite3_column_int64(h, 8)};
        }
        read = rc == SQLITE_DONE;
    }
    // Only reads happened, so the outcome of COMMIT is not checked.
    Run(side, "COMMIT");
    // After a failed read, no partial list is returned; forgetMark is kept either way.
    if (!read) known.tickets.clear();
    return read;
}

bool SaveTicketDigests(const dvx::String& databasePath, std::int64_t generation,
                       std::span<const TicketFootprint> tickets, std::int64_t forgetMark,
                       const std::string& answerDigest, const ImportDelta* delta) {
    dvx::SQLite side;
    if (!OpenTables(databasePath, side)) return false;
    // Each false return below comes before Commit, so none of these writes is committed.
    dvx::SQLiteTransaction transaction(side);
    if (!transaction.Active() ||
        !Run(side, "DELETE FROM import_state; DELETE FROM import_tickets; DELETE FROM import_answer"))
        return false;
    dvx::SQLiteStatement insert = Prepare(side, "INSERT INTO import_tickets VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10)");
    if (!insert.IsPrepared()) return false;
    sqlite3_stmt* h = insert.Handle();
    // Positions start at 1 in span order, which is what ORDER BY position gives back.
    std::int64_t position = 0;
    for (const TicketFootprint& t : tickets) {
        sqlite3_bind_int64(h, 1, ++position);
        if (t.ticketid) sqlite3_bind_int64(h, 2, *t.ticketid);
        else sqlite3_bind_null(h, 2);
        // SQLITE_STATIC is enough because RunToEnd steps the statement before the next ticket
        // rebinds it.
        if (t.digest) sqlite3_bind_blob(h, 3, t.digest->data(), static_cast<int>(t.digest->size()), SQLITE_STATIC);
        else sqlite3_bind_null(h, 3);
        sqlite3_bind_int64(h, 4, t.ticketRow);
        const RowSpan* spans[] = {&t.posts, &t.notes, &t.billing};
        for (int i = 0; i < 3; ++i) {
            // Parameters 5 to 10 hold first and last of posts, notes and billing; for example, i =
            // 1 binds the notes span to 7 and 8.
            sqlite3_bind_int64(h, 5 + 2 * i, spans[i]->first);
            sqlite3_bind_int64(h, 6 + 2 * i, spans[i]->last);
        }
        if (!RunToEnd(insert)) return false;
    }
    // Example with forgetMark 5 and marks 4, 6 and 7: the tickets of marks 6 and 7 were written
    // after the import read its rows, so they lose their digest. Mark 4 is deleted, while 6 and 7
    // stay for the next import.
    dvx::SQLiteStatement forgotten = Prepare(side,
                                             "UPDATE import_tickets SET digest = NULL WHERE ticketid IN"
                                             " (SELECT ticketid FROM import_forgotten WHERE mark > ?1)");
    dvx::SQLiteStatement trim = Prepare(side, "DELETE FROM import_forgotten WHERE mark <= ?1");
    dvx::SQLiteStatement state = Prepare(side, "INSERT INTO import_state VALUES (?1)");
    if (!forgotten.IsPrepared() || !trim.IsPrepared() || !state.IsPrepared()) return false;
    sqlite3_bind_int64(forgotten.Handle(), 1, forgetMark);
    sqlite3_bind_int64(trim.Handle(), 1, forgetMark);
    sqlite3_bind_int64(state.Handle(), 1, generation);
    if (!RunToEnd(forgotten) || !RunToEnd(trim) || !RunToEnd(state)) return false;
    // With a delta, "togen <> 0" removes every recorded step. Without one, only a step recorded
    // for this same generation survives; for example, at generation 9 a step (8, 9) is kept and a
    // step (7, 8) is removed. import_delta is emptied once no step remains.
    const std::string keep = "DELETE FROM import_delta_of WHERE togen <> " + std::to_string(delta ? 0 : generation) +
                             "; DELETE FROM import_delta WHERE NOT EXISTS (SELECT 1 FROM import_delta_of)";
    if (!Run(side, keep.c_str())) return false;
    if (delta) {
        const std::string of = "INSERT INTO import_delta_of VALUES (" + std::to_string(delta->from) + ", " +
                               std::to_string(generation) + ")";
        // ticketid is the primary key, so OR IGNORE collapses duplicate ids in delta->tickets.
        dvx::SQLiteStatement ticket = Prepare(side, "INSERT OR IGNORE INTO import_delta VALUES (?1)");
        if (!Run(side, of.c_str()) || !ticket.IsPrepared()) return false;
        for (const std::int64_t ticketid : delta->tickets) {
            sqlite3_bind_int64(ticket.Handle(), 1, ticketid);
            if (!RunToEnd(ticket)) return false;
        }
    }
    if (!answerDigest.empty()) {
        // The marks left after the trim are local writes since the import read its rows.
        dvx::SQLiteStatement answer = Prepare(side,
                                              "INSERT INTO import_answer SELECT ?1, ?2, ?3, ?4, ?5, ?6"
                                              " WHERE NOT EXISTS (SELECT 1 FROM import_forgotten)");
        // When marks remain, the SELECT yields nothing and no answer row is inserted, yet RunToEnd
        // still succeeds, so the save goes on without an answer.
        if (!answer.IsPrepared()) return false;
        // The counts are taken from the footprints just saved, which is what IsLastAnswer hands
        // back.
        const RowCounts rows = RowsOf(tickets);
        sqlite3_bind_int64(answer.Handle(), 1, generation);
        sqlite3_bind_text(answer.Handle(), 2, answerDigest.data(), static_cast<int>(answerDigest.size()),
                          SQLITE_STATIC);
        for (int i = 0; i < 4; ++i) sqlite3_bind_int64(answer.Handle(), 3 + i, rows[static_cast<std::size_t>(i)]);
        if (!RunToEnd(answer)) return false;
    }
    // The commit result decides the return value.
    return transaction.Commit();
}

// Uses a separate connection to the side file, found through the main database's path. Every
// footprint with this id loses its digest, a new mark is logged, and the stored answer is dropped,
// so IsLastAnswer fails until the next save.
bool ForgetTicketDigest(dvx::SQLite& database, std::int64_t ticketid) {
    if (!database.IsOpen()) return false;
    dvx::SQLite side;
    if (!OpenTables(DatabasePathOf(database), side)) return false;
    dvx::SQLiteTransaction transaction(side);
    dvx::SQLiteStatement clear = Prepare(side, "UPDATE import_tickets SET digest = NULL WHERE ticketid = ?1");
    dvx::SQLiteStatement record = Prepare(side, "INSERT INTO import_forgotten (ticketid) VALUES (?1)");
    if (!transaction.Active() || !clear.IsPrepared() || !record.IsPrepared()) return false;
    sqlite3_bind_int64(clear.Handle(), 1, ticketid);
    sqlite3_bind_int64(record.Handle(), 1, ticketid);
    return RunToEnd(clear) && RunToEnd(record) && Run(side, "DELETE FROM import_answer") && transaction.Commit();
}

// A ticketRow of 0 becomes an empty span and is skipped. Each range is inclusive, and the first
// failure stops the loop, leaving the tables before it already deleted.
bool DeleteTicketRows(dvx::SQLite& database, const TicketFootprint& ticket) {
    struct Table {
        const char* sql;
        RowSpan span;
    } tables[] = {
        {"DELETE FROM tickets WHERE rowid BETWEEN ?1 AND ?2",
         ticket.ticketRow ? RowSpan{ticket.ticketRow, ticket.ticketRow} : RowSpan{}},
        {"DELETE FROM ticketposts WHERE rowid BETWEEN ?1 AND ?2", ticket.posts},
        {"DELETE FROM notes WHERE rowid BETWEEN ?1 AND ?2", ticket.notes},
        {"DELETE FROM billing WHERE rowid BETWEEN ?1 AND ?2", ticket.billing},
    };
    for (const Table& table : tables) {
        if (table.span.Empty()) continue;
        dvx::SQLiteStatement statement = Prepare(database, table.sql);
        if (!statement.IsPrepared()) return false;
        sqlite3_bind_int64(statement.Handle(), 1, table.span.first);
        sqlite3_bind_int64(statement.Handle(), 2, table.span.last);
        if (!RunToEnd(statement)) return false;
    }
    return true;
}

// One statement with four scalar subqueries, so all four counts are read together.
bool CountDownloadedRows(dvx::SQLite& database, RowCounts& counts) {
    dvx::SQLiteStatement statement = Prepare(database,
                                             "SELECT (SELECT count(*) FROM tickets), (SELECT count(*) FROM ticketposts),"
                                             " (SELECT count(*) FROM notes), (SELECT count(*) FROM billing)");
    if (!statement.IsPrepared() || sqlite3_step(statement.Handle()) != SQLITE_ROW) return false;
    for (int i = 0; i < 4; ++i) counts[static_cast<std::size_t>(i)] = sqlite3_column_int64(statement.Handle(), i);
    return true;
}

// Example moves (3→4) and (4→3): the first pass sets 3 to -4 and 4 to -3, then the sign flip gives
// 4 and 3. Moving 3 straight to 4 would hit the row still at 4. A from with no row changes
// nothing.
bool MoveTicketRows(dvx::SQLite& database, std::span<const std::pair<std::int64_t, std::int64_t>> moves) {
    if (moves.empty()) return true;
    // Through negative ids, which no download uses, so that no target collides on the way.
    dvx::SQLiteStatement park = Prepare(database, "UPDATE tickets SET rowid = -?2 WHERE rowid = ?1");
    if (!park.IsPrepared()) return false;
    for (const auto& [from, to] : moves) {
        sqlite3_bind_int64(park.Handle(), 1, from);
        sqlite3_bind_int64(park.Handle(), 2, to);
        if (!RunToEnd(park)) return false;
    }
    // Flips every negative rowid, so it relies on tickets holding none before the first pass.
    return Run(database, "UPDATE tickets SET rowid = -rowid WHERE rowid < 0");
}

}  // namespace DorvexMobile
