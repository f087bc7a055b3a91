#pragma once
#include "core/String.h"

namespace dvx {
class SQLite;
}

namespace DorvexMobile {

// The search index lives in a file of its own beside the database, not in the side file: a
// rebuild holds its file's write lock for seconds on a large desk, and the side file's writers (a
// property change forgetting a ticket's digest, a seen mark) must never wait that long. Only
// rebuilds write the search file, so its lock makes a rebuild wait for another rebuild alone.
// Like the side file it holds derived data only, and a damaged one is created anew.
//
// It is reached through a connection of the side file, attached there as the schema "search", so
// that the caller's connection and its settings (its wait for locks among them) serve both files.
// It stays attached while that connection is open, keeping the pages read for the next search.
// BEGIN IMMEDIATE on such a connection locks every attached file, the search file too: a writer
// of either file begins a deferred transaction and writes to its own file first.

// The database path followed by ".search".
dvx::String SearchFilePath(const dvx::String& databasePath);

// Attaches the search file of the database at databasePath to side (open, outside a transaction)
// unless it is attached already, creating the file when missing and replacing a damaged one.
// Search tables an earlier version left in the side file itself are dropped on the way in, and a
// search file of the earlier layout is made anew. False, with error set, when it could not be
// attached.
bool AttachSearchFile(const dvx::String& databasePath, dvx::SQLite& side, dvx::String& error);

// Replaces the attached search file, found damaged, by an empty one. No statement on it may be
// left, and side must be outside a transaction.
bool RecreateSearchFile(const dvx::String& databasePath, dvx::SQLite& side, dvx::String& error);

}  // namespace DorvexMobile
