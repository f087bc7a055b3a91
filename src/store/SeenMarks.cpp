/*
 * Keeps, for each ticket, the last activity the user has seen, in two tables of the side file, so
 * that a ticket with later activity can be shown as new. Load creates the tables and, on the first
 * load after a download, takes a baseline: every ticket's current activity then counts as seen. It
 * then reads all marks into seen_, and IsNew answers from that copy alone. MarkSeen and
 * MarkOwnActivitySeen write marks straight to the side file, so IsNew reflects them only after the
 * next Load. The InConfigured variants open the side file at the configured path anew for each
 * call.
 */
#include "store/SeenMarks.h"

#include <sqlite3.h>

#include "store/DatabaseLifecycle.h"
#include "store/SQLite.h"
#include "store/SQLiteStatement.h"
#include "store/SideFile.h"

namespace DorvexMobile {
namespace {

// seen_marks keeps one row per ticket. seen_baseline gets a row once the baseline is taken; only
// its count is ever read.
constexpr const char* kCreate =
    "CREATE TABLE IF NOT EXISTS seen_marks(ticketid INTEGER PRIMARY KEY, lastactivity INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS seen_baseline(taken INTEGER NOT NULL)";

bool Run(dvx::SQLite& connection, const char* sql) {
    return sqlite3_exec(connection.Handle(), sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The handle is adopted even when preparing fails. The check on handle also rejects SQL that holds
// no statement, which prepares with SQLITE_OK but gives no handle.
bool Prepare(dvx::SQLite& connection, const char* sql, dvx::SQLiteStatement& statement) {
    sqlite3_stmt* handle = nullptr;
    const int code = sqlite3_prepare_v2(connection.Handle(), sql, -1, &handle, nullptr);
    statement.Adopt(handle);
    return code == SQLITE_OK && handle;
}

// -1 when it cannot be read, else whether the baseline was taken.
int HasBaseline(dvx::SQLite& side) {
    dvx::SQLiteStatement statement;
    if (!Prepare(side, "SELECT count(*) FROM seen_baseline", statement)) return -1;
    if (sqlite3_step(statement.Handle()) != SQLITE_ROW) return -1;
    return sqlite3_column_int64(statement.Handle(), 0) > 0 ? 1 : 0;
}

// Marks every ticket the database holds as seen at its current activity. The check and the writes
// share one transaction, so a baseline taken meanwhile through another connection is not taken
// twice.
bool TakeBaseline(dvx::SQLite& database, dvx::SQLite& side) {
    // Locks the side file alone: BEGIN IMMEDIATE would also wait for a rebuild of the search file
    // when side has it attached (SearchFile.h).
    if (!Run(side, "BEGIN")) return false;
    // The update changes no row, yet it makes the transaction a writer of the side file before the
    // check below. A concurrent TakeBaseline therefore waits here and then sees the baseline row.
    if (!Run(side, "UPDATE main.seen_baseline SET taken = taken WHERE 0")) return Run(side, "ROLLBACK"), false;
    const int has = HasBaseline(side);
    // The baseline was already there: commit and report success. The check failed: roll back and
    // report failure.
    if (has != 0) return Run(side, has == 1 ? "COMMIT" : "ROLLBACK") && has == 1;
    dvx::SQLiteStatement tickets;
    dvx::SQLiteStatement insert;
    bool ok = Prepare(database, "SELECT ticketid, lastactivity FROM tickets", tickets) &&
              Prepare(side,
                      "INSERT INTO seen_marks(ticketid, lastactivity) VALUES (?1, ?2) ON CONFLICT(ticketid) DO "
                      "UPDATE SET lastactivity = max(lastactivity, excluded.lastactivity)",
                      insert);
    int code = SQLITE_ROW;
    while (ok && (code = sqlite3_step(tickets.Handle())) == SQLITE_ROW) {
        sqlite3_bind_int64(insert.Handle(), 1, sqlite3_column_int64(tickets.Handle(), 0));
        sqlite3_bind_int64(insert.Handle(), 2, sqlite3_column_int64(tickets.Handle(), 1));
        ok = sqlite3_step(insert.Handle()) == SQLITE_DONE;
        sqlite3_reset(insert.Handle());
    }
    // The loop must have ended on SQLITE_DONE; a read error ends it on another code and fails the
    // whole baseline.
    ok = ok && code == SQLITE_DONE && Run(side, "INSERT INTO seen_baseline(taken) VALUES (1)") && Run(side, "COMMIT");
    if (!ok) Run(side, "ROLLBACK");
    return ok;
}

// -1 when it cannot be read, else the single integer the statement gives (missing: fallback).
std::int64_t ReadNumber(dvx::SQLiteStatement& statement, std::int64_t fallback) {
    const int code = sqlite3_step(statement.Handle());
    const std::int64_t value = code == SQLITE_ROW ? sqlite3_column_int64(statement.Handle(), 0) : fallback;
    sqlite3_reset(statement.Handle());
    return code == SQLITE_ROW || code == SQLITE_DONE ? value : -1;
}

}  // namespace

// Moves a ticket's mark up to its current activity only when every post and note since the mark is
// the user's own. For example, with a mark of 100 and activity of 150, where all posts after 100
// carry staffid, the mark becomes 150.
bool SeenMarks::MarkOwnActivitySeen(dvx::SQLite& database, dvx::SQLite& side, const std::vector<std::int32_t>& ticketids,
                                    std::int32_t staffid, const dvx::String& fullname) {
    if (!Run(side, kCreate)) return false;
    dvx::SQLiteStatement mark, activity, others;
    if (!Prepare(side, "SELECT lastactivity FROM seen_marks WHERE ticketid = ?1", mark) ||
        !Prepare(database, "SELECT lastactivity FROM tickets WHERE ticketid = ?1", activity) ||
        !Prepare(database,
                 "SELECT EXISTS(SELECT 1 FROM ticketposts WHERE ticketid = ?1 AND dateline > ?2 AND staffid <> ?3) "
                 "OR EXISTS(SELECT 1 FROM notes WHERE ticketid = ?1 AND dateline > ?2 AND fullname <> ?4)",
                 others)) {
        return false;
    }
    const std::u16string_view name = fullname.View();
    // Bindings 3 and 4 are the same for every ticket and survive the resets in ReadNumber, so they
    // are bound once.
    sqlite3_bind_int64(others.Handle(), 3, staffid);
    sqlite3_bind_text16(others.Handle(), 4, name.data(), static_cast<int>(name.size() * sizeof(char16_t)),
                        SQLITE_TRANSIENT);
    bool ok = true;
    for (const std::int32_t ticketid : ticketids) {
        sqlite3_bind_int64(mark.Handle(), 1, ticketid);
        sqlite3_bind_int64(activity.Handle(), 1, ticketid);
        const std::int64_t seen = ReadNumber(mark, -1);
        const std::int64_t now = ReadNumber(activity, -1);
        // A ticket without a mark, or with no activity since its mark, is left alone.
        if (seen < 0 || now <= seen) continue;
        sqlite3_bind_int64(others.Handle(), 1, ticketid);
        sqlite3_bind_int64(others.Handle(), 2, seen);
        const std::int64_t foreign = ReadNumber(others, 1);
        // A failed check clears ok but does not stop the loop; the remaining tickets are still
        // handled.
        if (foreign < 0) ok = false;
        else if (foreign == 0) ok = MarkSeen(side, ticketid, now) && ok;
    }
    return ok;
}

bool SeenMarks::Load(dvx::SQLite& database, dvx::SQLite& side) {
    baseline_ = false;
    seen_.clear();
    if (!Run(side, kCreate)) return false;
    const int has = HasBaseline(side);
    if (has < 0) return false;
    if (has == 0) {
        // A database that has had no download yet gives no baseline: what its first download brings
        // counts as seen, and marks start from there.
        const std::int64_t generation = ReadImportGeneration(database);
        if (generation < 0) return false;
        // Returns true with baseline_ false, so IsNew reports nothing as new until a download has
        // happened.
        if (generation == 0) return true;
        if (!TakeBaseline(database, side)) return false;
    }
    dvx::SQLiteStatement statement;
    if (!Prepare(side, "SELECT ticketid, lastactivity FROM seen_marks", statement)) return false;
    int code = SQLITE_ROW;
    while ((code = sqlite3_step(statement.Handle())) == SQLITE_ROW) {
        seen_[static_cast<std::int32_t>(sqlite3_column_int64(statement.Handle(), 0))] =
            sqlite3_column_int64(statement.Handle(), 1);
    }
    if (code != SQLITE_DONE) {
        seen_.clear();
        return false;
    }
    // This is set only after every mark was read; any earlier failure leaves baseline_ false and
    // seen_ empty.
    baseline_ = true;
    return true;
}

bool SeenMarks::IsNew(std::int32_t ticketid, std::int64_t lastactivity) const {
    if (!baseline_) return false;
    const auto found = seen_.find(ticketid);
    // A ticket with no mark (one that arrived after the baseline) counts as new.
    return found == seen_.end() || lastactivity > found->second;
}

bool SeenMarks::MarkSeen(dvx::SQLite& side, std::int32_t ticketid, std::int64_t lastactivity) {
    if (!Run(side, kCreate)) return false;
    dvx::SQLiteStatement statement;
    // Upsert that keeps the larger value, so a mark never moves back. For example, a mark of 200
    // stays 200 when MarkSeen is called with 150.
    if (!Prepare(side,
                 "INSERT INTO seen_marks(ticketid, lastactivity) VALUES (?1, ?2) ON CONFLICT(ticketid) DO "
                 "UPDATE SET lastactivity = max(lastactivity, excluded.lastactivity)",
                 statement)) {
        return false;
    }
    sqlite3_bind_int64(statement.Handle(), 1, ticketid);
    sqlite3_bind_int64(statement.Handle(), 2, lastactivity);
    return sqlite3_step(statement.Handle()) == SQLITE_DONE;
}

bool SeenMarks::LoadConfigured(dvx::SQLite& database) {
    dvx::String path;
    dvx::SQLite side;
    // Each step runs only if the one before it succeeded.
    return ReadConfiguredPath(path) && OpenSideFile(path, side) && Load(database, side);
}

bool SeenMarks::MarkSeenInConfigured(std::int32_t ticketid, std::int64_t lastactivity) {
    dvx::String path;
    dvx::SQLite side;
    return ReadConfiguredPath(path) && OpenSideFile(path, side) && MarkSeen(side, ticketid, lastactivity);
}

bool SeenMarks::MarkOwnActivitySeenInConfigured(dvx::SQLite& database, const std::vector<std::int32_t>& ticketids,
                                                std::int32_t staffid, const dvx::String& fullname) {
    dvx::String path;
    dvx::SQLite side;
    return ReadConfiguredPath(path) && OpenSideFile(path, side) &&
           MarkOwnActivitySeen(database, side, ticketids, staffid, fullname);
}

}  // namespace DorvexMobile
