#pragma once
#include "core/String.h"

namespace dvx {
class SQLite;
}

namespace DorvexMobile {

// A download's pages are committed to the write-ahead log, and copying them into the database
// (the checkpoint, as long again as writing them) is left for after the user has the result.
// Until then readers find them in the log; a crash loses nothing, as the commit synced the log.

// For this connection only: its commits and its closing leave the log as it is.
void LeaveCheckpointForLater(dvx::SQLite& connection);

// Copies what the log holds into the database without waiting for anyone: pages a reader still
// needs in the database's older form stay in the log for a later checkpoint. False when the
// database could not be opened or the checkpoint failed.
bool CheckpointLog(const dvx::String& databasePath);

}  // namespace DorvexMobile
