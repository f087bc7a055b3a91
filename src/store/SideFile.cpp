#include "store/SideFile.h"

#include <sqlite3.h>

#include <filesystem>
#include <random>
#include <string>

#include "store/SQLite.h"

namespace DorvexMobile {
namespace {

// The schema count makes SQLite read the file, so a file that is no database fails here instead of
// at its first use.
bool Configure(dvx::SQLite& connection) {
    // Encoding only takes effect on a file with no tables yet; an existing file keeps its own.
    return connection.Exec(u"PRAGMA encoding = 'UTF-8'") && connection.Exec(u"PRAGMA journal_mode = WAL") &&
           connection.QueryInteger("SELECT count(*) FROM sqlite_schema") >= 0;
}

}  // namespace

dvx::String SideFilePath(const dvx::String& databasePath) {
    dvx::String path = databasePath;
    path.Append(u".side");
    return path;
}

bool OpenSideFile(const dvx::String& databasePath, dvx::SQLite& connection) {
    const dvx::String path = SideFilePath(databasePath);
    if (connection.Open(path) && Configure(connection)) return true;
    const int code = connection.ErrorCode();
    connection.Close();
    // Any other error leaves the file as it is.
    if (!IsDamagedFileError(code)) return false;
    // Only derived data and marks are lost; a damaged file would fail every later use.
    RemoveDerivedFile(path);
    if (connection.Open(path) && Configure(connection)) return true;
    connection.Close();
    return false;
}

void RemoveDerivedFile(const dvx::String& path) {
    std::error_code ec;
    const std::string file = path.ToUtf8();
    // The error_code overload keeps remove from throwing, and a name that does not exist is
    // skipped.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(file + suffix, ec);
}

bool IsDamagedFileError(int code) noexcept {
    // Extended codes keep the primary code in the low byte: SQLITE_CORRUPT_VTAB, 267, gives 11,
    // SQLITE_CORRUPT.
    code &= 0xff;
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

int64_t ReadImportGeneration(dvx::SQLite& database) {
    if (!database.IsOpen()) return -1;
    return database.QueryInteger("PRAGMA user_version");
}

int64_t BumpImportGeneration(dvx::SQLite& database) {
    const int64_t current = ReadImportGeneration(database);
    if (current < 0) return -1;
    // One engine per thread, seeded once, so no lock is needed.
    static thread_local std::mt19937 engine{std::random_device{}()};
    // Never 0, which stands for a database before its first download.
    std::uniform_int_distribution<int64_t> pick(1, 0x7fffffff);
    int64_t next = pick(engine);
    while (next == current) next = pick(engine);
    const std::string sql = "PRAGMA user_version = " + std::to_string(next);
    if (sqlite3_exec(database.Handle(), sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return -1;
    return next;
}

}  // namespace DorvexMobile
