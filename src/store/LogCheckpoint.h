#pragma once
#include <string>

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
// needs in the database's older form stay in the log for a later checkpoint. Once everything is
// in the database and nobody reads, the log file is cut to nothing, so that it does not stand
// beside the database and the search index as a second copy of the download. False when the
// database could not be opened or the checkpoint failed.
bool CheckpointLog(const dvx::String& databasePath);

// A file written from nothing (the first download into a database, the first search index
// beside it) has no rows to protect but a few pages of schema: under a rollback journal its pages
// go straight into the file, once, where the log would take them twice (the log, then the
// checkpoint) and, until the checkpoint, twice the room. While it lasts, readers of other
// connections wait for the commit as they do for any rollback-journal writer, and a crash leaves
// a journal that the next opening plays back to the empty file. Whatever ends the writing, the
// destructor returns the file to the log (a file it could not return, as another connection
// held it then, goes back at the next download's layout check or the next attaching).
class DirectFirstWrite {
public:
    // Switches schema of connection (open, outside a transaction) to the rollback journal when
    // empty and no other connection has the file open; otherwise leaves everything as it is.
    DirectFirstWrite(dvx::SQLite& connection, const char* schema, bool empty);
    ~DirectFirstWrite();
    DirectFirstWrite(const DirectFirstWrite&) = delete;
    DirectFirstWrite& operator=(const DirectFirstWrite&) = delete;

private:
    dvx::SQLite& connection_;
    std::string schema_;
    bool active_ = false;
};

// Whether the database on connection holds no downloaded rows.
bool HoldsNoDownload(dvx::SQLite& connection);
// Whether schema on connection is a file of a few pages: its tables, if any, hold next to nothing.
bool IsNearlyEmptyFile(dvx::SQLite& connection, const char* schema);

}  // namespace DorvexMobile
