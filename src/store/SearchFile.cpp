#include "store/SearchFile.h"

#include <sqlite3.h>

#include <string>

#include "store/SQLite.h"
#include "store/SideFile.h"

namespace DorvexMobile {
namespace {

bool Run(dvx::SQLite& connection, const char* sql) {
    return sqlite3_exec(connection.Handle(), sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The file attached as "search"; empty when none is.
std::string AttachedFile(dvx::SQLite& side) {
    const char* file = sqlite3_db_filename(side.Handle(), "search");
    return file ? file : "";
}

// An earlier version kept the index in the side file itself. Once it is dropped, this is one read
// of the side file's schema per connection. A drop that fails is tried again next time: the old
// tables only take room, nothing reads them.
void DropIndexLeftInSideFile(dvx::SQLite& side) {
    const bool left =
        side.QueryInteger("SELECT count(*) FROM main.sqlite_schema WHERE name IN ('search_index', 'search_state')") > 0;
    if (!left) return;
    // Freed pages of the old index are not overwritten (the database holds the same texts): as
    // SQLite is built here, that would write the whole index once more under the write lock.
    const std::int64_t secure = side.QueryInteger("PRAGMA main.secure_delete");
    Run(side, "PRAGMA main.secure_delete = FAST");
    if (Run(side, "BEGIN IMMEDIATE") &&
        (!Run(side, "DROP TABLE IF EXISTS main.search_index") || !Run(side, "DROP TABLE IF EXISTS main.search_state") ||
         !Run(side, "COMMIT"))) {
        Run(side, "ROLLBACK");
    }
    if (secure >= 0) Run(side, ("PRAGMA main.secure_delete = " + std::to_string(secure)).c_str());
}

// An index of the earlier layout kept its own copy of every text, as large as the database's. It
// is dropped by the next rebuild anyway; a file made anew gives its room back as well.
bool HoldsEarlierLayout(dvx::SQLite& side) {
    return side.QueryInteger("SELECT count(*) FROM search.sqlite_schema WHERE name = 'search_index_content'") > 0;
}

// Sets error from side's failure and returns its code, never SQLITE_OK.
int Failure(dvx::SQLite& side, dvx::String& error) {
    const int code = side.ErrorCode();
    error.Format(u"The search index could not be opened. SQL Error #%d: '%s'", code, side.ErrorText());
    return code == SQLITE_OK ? SQLITE_ERROR : code;
}

// SQLITE_OK, or the failure's code with error set.
int Attach(const std::string& file, dvx::SQLite& side, dvx::String& error) {
    dvx::CreatePrivateFile(dvx::String::FromUtf8(file));
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(side.Handle(), "ATTACH DATABASE ?1 AS search", -1, &statement, nullptr) != SQLITE_OK) {
        return Failure(side, error);
    }
    sqlite3_bind_text(statement, 1, file.data(), static_cast<int>(file.size()), SQLITE_STATIC);
    const int code = sqlite3_step(statement);
    sqlite3_finalize(statement);  // keeps the failed step's code and text on the connection
    if (code != SQLITE_DONE) return Failure(side, error);
    // The state table is made here, outside any rebuild, so that a rebuild can lock the file by
    // writing to it. When it is there already this only reads, so no lock is waited for.
    // Every rebuild drops the whole old index; its freed pages need no overwriting, as the
    // database holds the same texts.
    Run(side, "PRAGMA search.secure_delete = FAST");
    if (Run(side, "PRAGMA search.journal_mode = WAL") && Run(side, "PRAGMA search.journal_size_limit = 4194304") &&
        Run(side, "CREATE TABLE IF NOT EXISTS search.search_state(generation INTEGER NOT NULL)")) {
        return SQLITE_OK;
    }
    const int failure = Failure(side, error);
    Run(side, "DETACH DATABASE search");
    return failure;
}

}  // namespace

dvx::String SearchFilePath(const dvx::String& databasePath) {
    dvx::String path = databasePath;
    path.Append(u".search");
    return path;
}

bool AttachSearchFile(const dvx::String& databasePath, dvx::SQLite& side, dvx::String& error) {
    if (databasePath.IsEmpty()) return error = u"The search index could not be opened: the database has no file.", false;
    if (!side.IsOpen() || side.InTransaction()) {
        error = u"The search index could not be opened: the side file is closed or inside a transaction.";
        return false;
    }
    const std::string file = SearchFilePath(databasePath).ToUtf8();
    const std::string attached = AttachedFile(side);
    if (attached == file) return true;
    if (!attached.empty() && !Run(side, "DETACH DATABASE search")) return Failure(side, error), false;
    DropIndexLeftInSideFile(side);
    const int code = Attach(file, side, error);
    if (code == SQLITE_OK && HoldsEarlierLayout(side)) return RecreateSearchFile(databasePath, side, error);
    return code == SQLITE_OK || (IsDamagedFileError(code) && RecreateSearchFile(databasePath, side, error));
}

bool RecreateSearchFile(const dvx::String& databasePath, dvx::SQLite& side, dvx::String& error) {
    if (!AttachedFile(side).empty() && !Run(side, "DETACH DATABASE search")) return Failure(side, error), false;
    // Only derived data is lost; a damaged file would fail every later search.
    const dvx::String path = SearchFilePath(databasePath);
    RemoveDerivedFile(path);
    return Attach(path.ToUtf8(), side, error) == SQLITE_OK;
}

}  // namespace DorvexMobile
