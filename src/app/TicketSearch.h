#pragma once
#include <string_view>
#include <vector>

#include "core/SearchRecords.h"
#include "core/String.h"
#include "core/TicketRecord.h"

namespace DorvexMobile {

class TicketDatabase;

// Searching the downloaded tickets: the index lives beside the database and is brought up to date
// before it is trusted (rebuilt when it must be, telling progress meanwhile).

// Whether the user's words hold anything to search for.
bool HasSearchWords(std::string_view words);

enum class SearchOutcome {
    Found,           // hits holds the matches, maybe none
    SideFileFailed,  // the file beside the database through which the index is reached
    Failed,          // error says why
};

// The best matches for words in an open database, best first, at most limit; the snippets mark
// each match between "[" and "]".
SearchOutcome SearchDatabase(TicketDatabase& database, std::string_view words, int limit,
                             const IndexProgress& progress, std::vector<SearchHit>& hits, dvx::String& error);

// A ticket the window's search found, as its list shows it.
struct FoundTicket {
    TicketRecord ticket;
    bool markedForDeletion = false;
    bool isNew = false;
    dvx::String snippet;  // where the match was
};

// The window's search of the configured database, which it never creates: the tickets that best
// match words as they are now, best first, at most limit (one gone since the search is left out).
// False, with error set for the user, when there was no database or the search failed.
bool FindTickets(std::string_view words, int limit, const IndexProgress& progress, std::vector<FoundTicket>& found,
                 dvx::String& error);

}  // namespace DorvexMobile
