#pragma once

namespace dvx {
class SQLite;
}

namespace DorvexMobile {

// Posts are about a kilobyte of UTF-16 each: 16 KiB pages hold many of them where 4 KiB pages
// held one, which makes the file smaller and a download's writes cheaper.
constexpr int kDatabasePageSize = 16384;

enum class LayoutOutcome {
    Current,    // already 16 KiB pages and the write-ahead log: nothing done
    Converted,  // rebuilt with 16 KiB pages
    Busy,       // another connection has the file open; tried again another time
    Failed,     // the rebuild failed (a full disk, say); the file is as it was
};

// Whether the database on this connection still needs LayOutDatabase.
bool NeedsNewLayout(dvx::SQLite& connection);

// Rebuilds an older database with 16 KiB pages, once: the page size can only change while the
// file is out of write-ahead mode, which needs the connection to be the file's only one. The
// rebuild runs under a rollback journal, so a crash keeps the old file whole. Rows keep their
// order but may get new row ids, so the import generation is bumped first: derived data keyed
// by row id is then rebuilt rather than trusted. Needs a connection outside any transaction.
LayoutOutcome LayOutDatabase(dvx::SQLite& connection);

}  // namespace DorvexMobile
