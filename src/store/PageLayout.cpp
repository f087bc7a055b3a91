#include "store/PageLayout.h"

#include <sqlite3.h>

#include <string>

#include "store/SQLite.h"
#include "store/SideFile.h"

namespace DorvexMobile {
namespace {

bool Run(dvx::SQLite& connection, const char* sql) {
    return sqlite3_exec(connection.Handle(), sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace

bool NeedsNewLayout(dvx::SQLite& connection) {
    if (!connection.IsOpen()) return false;
    return connection.QueryText("PRAGMA page_size") != std::to_string(kDatabasePageSize) ||
           connection.QueryText("PRAGMA journal_mode") != "wal";
}

LayoutOutcome LayOutDatabase(dvx::SQLite& connection) {
    if (!connection.IsOpen() || connection.InTransaction()) return LayoutOutcome::Failed;
    if (!NeedsNewLayout(connection)) return LayoutOutcome::Current;
    // Leaving the log needs every other connection gone; a busy file is converted another time,
    // not waited for, so the window's list loader never holds up a sync.
    sqlite3_busy_timeout(connection.Handle(), 0);
    const bool exclusive = connection.QueryText("PRAGMA journal_mode = DELETE") == "delete";
    sqlite3_busy_timeout(connection.Handle(), dvx::SQLite::kBusyTimeoutMs);
    if (!exclusive) return LayoutOutcome::Busy;
    // Bumped before the rebuild: a crash after it costs one full download, never trusted row ids.
    bool rebuilt = Run(connection, "BEGIN IMMEDIATE") && BumpImportGeneration(connection) >= 0 &&
                   Run(connection, "COMMIT");
    if (!rebuilt) Run(connection, "ROLLBACK");
    const std::string pageSize = "PRAGMA page_size = " + std::to_string(kDatabasePageSize);
    rebuilt = rebuilt && Run(connection, pageSize.c_str()) && Run(connection, "VACUUM");
    // Back to the log whatever happened: the window reads while a download writes.
    const bool logged = connection.QueryText("PRAGMA journal_mode = WAL") == "wal";
    return rebuilt && logged ? LayoutOutcome::Converted : LayoutOutcome::Failed;
}

}  // namespace DorvexMobile
