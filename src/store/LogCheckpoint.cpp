#include "store/LogCheckpoint.h"

#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "store/SQLite.h"
#include "store/TicketDigests.h"

namespace DorvexMobile {

void LeaveCheckpointForLater(dvx::SQLite& connection) {
    sqlite3* handle = connection.Handle();
    if (!handle) return;
    // Only a hint: a connection that still checkpoints costs time, never data.
    sqlite3_wal_autocheckpoint(handle, 0);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

bool CheckpointLog(const dvx::String& databasePath) {
    dvx::SQLite connection;
    if (!connection.Open(databasePath)) return false;
    sqlite3* handle = connection.Handle();
    int logged = 0;
    int copied = 0;
    if (sqlite3_wal_checkpoint_v2(handle, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logged, &copied) != SQLITE_OK)
        return false;
    if (logged > 0 && copied == logged) {
        // Cutting the log waits for no one: a reader still in it keeps it for now.
        sqlite3_busy_timeout(handle, 0);
        sqlite3_wal_checkpoint_v2(handle, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    }
    return true;
}

DirectFirstWrite::DirectFirstWrite(dvx::SQLite& connection, const char* schema, bool empty)
    : connection_(connection), schema_(schema) {
    if (!empty || !connection_.IsOpen() || connection_.InTransaction()) return;
    // Leaving the log needs every other connection gone; one that is there is not waited for.
    sqlite3_busy_timeout(connection_.Handle(), 0);
    active_ = connection_.QueryText(("PRAGMA " + schema_ + ".journal_mode = DELETE").c_str()) == "delete";
    sqlite3_busy_timeout(connection_.Handle(), dvx::SQLite::kBusyTimeoutMs);
}

DirectFirstWrite::~DirectFirstWrite() {
    if (!active_ || !connection_.IsOpen()) return;
    // A transaction a failure left open ends first: the log cannot come back inside one.
    if (connection_.InTransaction()) sqlite3_exec(connection_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    connection_.QueryText(("PRAGMA " + schema_ + ".journal_mode = WAL").c_str());
}

bool HoldsNoDownload(dvx::SQLite& connection) {
    RowCounts rows{};
    return CountDownloadedRows(connection, rows) && rows == RowCounts{};
}

bool IsNearlyEmptyFile(dvx::SQLite& connection, const char* schema) {
    // A file with a few small tables and nothing in them.
    constexpr std::int64_t kFewPages = 8;
    const std::int64_t pages = connection.QueryInteger(("PRAGMA " + std::string(schema) + ".page_count").c_str());
    return pages >= 0 && pages <= kFewPages;
}

}  // namespace DorvexMobile
