#include "store/LogCheckpoint.h"

#include <sqlite3.h>

#include "store/SQLite.h"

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
    return sqlite3_wal_checkpoint_v2(connection.Handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) ==
           SQLITE_OK;
}

}  // namespace DorvexMobile
