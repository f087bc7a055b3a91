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

bool IsAttached(dvx::SQLite& side) { return sqlite3_db_filename(side.Handle(), "search") != nullptr; }

// An earlier version kept the index in the side file itself. Once it is dropped, this is one read
// of the side file's schema. A drop that fails is tried again next time: the old tables only take
// room, nothing reads them.
void DropIndexLeftInSideFile(dvx::SQLite& side) {
    sqlite3_stmt* statement = nullptr;
    const int code = sqlite3_prepare_v2(side.Handle(),
                                        "SELECT 1 FROM main.sqlite_schema WHERE name IN ('search_index', 'search_state')",
                                        -1, &statement, nullptr);
    const bool left = code == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW;
    sqlite3_finalize(statement);
    if (!left || !Run(side, "BEGIN IMMEDIATE")) return;
    if (!Run(side, "DROP TABLE IF EXISTS main.search_index") || !Run(side, "DROP TABLE IF EXISTS main.search_state") ||
        !Run(side, "COMMIT")) {
        Run(side, "ROLLBACK");
    }
}

}  // namespace

dvx::String SearchFilePath(const dvx::String& databasePath) {
    dvx::String path = databasePath;
    path.Append(u".search");
    return path;
}

AttachedSearchFile::AttachedSearchFile(const dvx::String& databasePath, dvx::SQLite& side) : side_(side) {
    if (!side_.IsOpen() || side_.InTransaction() || databasePath.IsEmpty()) {
        errorCode_ = SQLITE_MISUSE;
        errorText_ = u"The side file is not open, or inside a transaction.";
        return;
    }
    DropIndexLeftInSideFile(side_);
    // Left behind by a detach that failed.
    if (IsAttached(side_)) Run(side_, "DETACH DATABASE search");
    path_ = SearchFilePath(databasePath);
    if (!Attach(path_) && IsDamagedFileError(errorCode_)) Recreate();
}

bool AttachedSearchFile::Recreate() {
    Detach();
    // Only derived data is lost; a damaged file would fail every later search.
    RemoveDerivedFile(path_);
    return Attach(path_);
}

AttachedSearchFile::~AttachedSearchFile() { Detach(); }

bool AttachedSearchFile::Attach(const dvx::String& path) {
    Detach();
    sqlite3_stmt* statement = nullptr;
    const std::string file = path.ToUtf8();
    if (sqlite3_prepare_v2(side_.Handle(), "ATTACH DATABASE ?1 AS search", -1, &statement, nullptr) != SQLITE_OK) {
        return KeepError(), false;
    }
    sqlite3_bind_text(statement, 1, file.data(), static_cast<int>(file.size()), SQLITE_STATIC);
    const int code = sqlite3_step(statement);
    sqlite3_finalize(statement);  // keeps the failed step's code and text on the connection
    if (code != SQLITE_DONE) return KeepError(), false;
    attached_ = true;
    // The state table is made here, outside any rebuild, so that a rebuild can lock the file by
    // writing to it. When it is there already this only reads, so no lock is waited for.
    if (Run(side_, "PRAGMA search.journal_mode = WAL") && Run(side_, "PRAGMA search.journal_size_limit = 4194304") &&
        Run(side_, "CREATE TABLE IF NOT EXISTS search.search_state(generation INTEGER NOT NULL)")) {
        return true;
    }
    KeepError();
    Detach();
    return false;
}

void AttachedSearchFile::KeepError() {
    errorCode_ = side_.ErrorCode();
    const char16_t* text = side_.ErrorText();
    errorText_ = dvx::String(text ? text : u"");
}

void AttachedSearchFile::Detach() noexcept {
    if (!attached_) return;
    attached_ = false;
    // Fails only while a statement or transaction is open on side; closing side detaches then.
    Run(side_, "DETACH DATABASE search");
}

}  // namespace DorvexMobile
