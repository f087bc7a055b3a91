#pragma once
#include <cstdint>

#include "core/String.h"

namespace dvx {
class SQLite;
}

namespace DorvexMobile {

// Derived data and the user's own marks about a database live in a second SQLite file beside it,
// so the database itself keeps exactly its ten tables. Everything in the side file can be rebuilt
// from the database except what the user has marked; losing the file loses only that.
//
// Each module keeps its own tables there (CREATE TABLE IF NOT EXISTS on first use) and records the
// import generation it was derived from: a side file whose generation differs from the database's
// is stale and is rebuilt, never trusted. Every write to it is short; the search index, whose
// rebuild is not, has a file of its own (SearchFile.h).

// The database path followed by ".side".
dvx::String SideFilePath(const dvx::String& databasePath);

// Opens, creating when missing, the side file of the database at databasePath: UTF-8 text, the
// write-ahead log, the usual wait for other connections' locks. A file SQLite cannot read as a
// database is removed and created anew. False (connection closed) when even that fails.
bool OpenSideFile(const dvx::String& databasePath, dvx::SQLite& connection);

// Removes a file of derived data that SQLite cannot read, with its log and shared memory, so that
// it can be created anew.
void RemoveDerivedFile(const dvx::String& path);
// True for an SQLite result code that says a file is not a database or is damaged.
bool IsDamagedFileError(int code) noexcept;

// The import generation of a database: 0 before its first download, then a new random non-zero
// value written inside every download's transaction. Random rather than counted, so that a
// database created anew (generation 0, or counting up again) never matches a side file derived
// from its predecessor. -1 when it cannot be read.
int64_t ReadImportGeneration(dvx::SQLite& database);
// Within the import's transaction: sets a new generation, different from the current one, and
// returns it (-1 on failure, which must roll the import back).
int64_t BumpImportGeneration(dvx::SQLite& database);

}  // namespace DorvexMobile
