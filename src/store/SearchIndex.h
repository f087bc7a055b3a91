#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/SearchRecords.h"

namespace dvx {
class SQLite;
}

namespace DorvexMobile {

// Full-text search over the downloaded tickets: subject, display id, names, e-mail addresses,
// posts and notes. The index lives in a file of its own (SearchFile.h) and is derived from the
// database alone; it records the import generation it was built from, so a missing, damaged or
// stale index is rebuilt or brought up to date before it is trusted.
//
// Each function takes a connection to the side file (OpenSideFile), open and outside a
// transaction, and attaches the search file to it (SearchFile.h); the connection's wait for locks
// serves the search file too. A rebuild locks the search file alone, so it keeps no writer of the
// side file waiting; a second rebuild waits for the first, for minutes on end if need be, and a
// search that finds the index current meanwhile reads it as it was.

// The user's words as an expression the index understands: every word literal (no operators),
// "quoted phrases" kept together, a word or phrase ending in * taken as a prefix. Empty when
// nothing searchable is left.
std::string BuildMatchExpression(std::string_view words);

// True when the index was built from database as it is now.
bool IsSearchIndexCurrent(dvx::SQLite& database, dvx::SQLite& side);
// The import generation the index in the search file attached to side was built from; -1 when
// it holds none.
std::int64_t IndexedGenerationOf(dvx::SQLite& side);

// Brings the index up to the database unless it is current (or became current meanwhile through
// another process, whose rebuild this waits for): an index of an earlier download gets new entries
// for the tickets whose texts changed, appeared or went, and is written anew only when most of
// them did. rebuilt (optional) tells whether this call did the work. False, with error set, when the database could not be read or the search file
// written; the old index is then kept.
bool EnsureSearchIndex(dvx::SQLite& database, dvx::SQLite& side, const IndexProgress& progress, bool* rebuilt,
                       dvx::String& error);
// Rebuilds it whatever it holds.
bool RebuildSearchIndex(dvx::SQLite& database, dvx::SQLite& side, const IndexProgress& progress, dvx::String& error);

// The best matches for the user's words, best first, at most limit. The index is brought up to
// date first (progress is called only when it must be rebuilt) and rebuilt once more when it
// proves damaged. Only tickets the database holds are returned. False, with error set, when the
// words hold nothing to search for or the search failed.
bool SearchTickets(dvx::SQLite& database, dvx::SQLite& side, std::string_view words, int limit,
                   const SearchMarkers& markers, const IndexProgress& progress, std::vector<SearchHit>& hits,
                   dvx::String& error);

}  // namespace DorvexMobile
