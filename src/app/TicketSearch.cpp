/*
 * Runs a full-text search over the ticket database using the search index held in a side file
 * beside it. It then turns the hits into found tickets with their deletion marks, snippets and
 * new-activity flags. FindTickets opens its own connection to the configured database and never
 * creates one. Each failure it meets leaves a message in error.
 */
#include "app/TicketSearch.h"

#include <unordered_set>

#include "app/DatabaseLocation.h"
#include "app/NewActivity.h"
#include "app/TicketDatabase.h"
#include "app/TicketList.h"
#include "app/TicketLookup.h"
#include "store/SQLiteTickets.h"
#include "store/SearchIndex.h"
#include "store/SideFile.h"

namespace DorvexMobile {

// Words count only when they build a non-empty match expression.
bool HasSearchWords(std::string_view words) { return !BuildMatchExpression(words).empty(); }

SearchOutcome SearchDatabase(TicketDatabase& database, std::string_view words, int limit,
                             const IndexProgress& progress, std::vector<SearchHit>& hits, dvx::String& error) {
    dvx::SQLite side;
    // The side file is located from the path the database was opened at, so Open or OpenConfigured
    // must have run first.
    if (!OpenSideFile(database.Path(), side)) return SearchOutcome::SideFileFailed;
    // The caller's progress callback is passed through, and the markers are left at their
    // defaults.
    return SearchTickets(database.Connection(), side, words, limit, SearchMarkers{}, progress, hits, error)
               ? SearchOutcome::Found
               : SearchOutcome::Failed;
}

bool FindTickets(std::string_view words, int limit, const IndexProgress& progress, std::vector<FoundTicket>& found,
                 dvx::String& error) {
    dvx::String path;
    // A search never creates a database; the list says what to do about a missing one.
    if (!ReadDatabaseLocation(path) || !DatabaseIsAt(path)) return error = u"There is no database to search.", false;
    TicketDatabase database;
    if (!database.Open(path)) return error = u"The database could not be opened.", false;
    std::vector<SearchHit> hits;
    switch (SearchDatabase(database, words, limit, progress, hits, error)) {
        case SearchOutcome::Found: break;
        case SearchOutcome::SideFileFailed: return error = u"The search index could not be opened.", false;
        // SearchTickets has already filled error, so its message is passed on unchanged.
        case SearchOutcome::Failed: return false;
    }
    std::unordered_set<std::int32_t> deleted;
    // The marks are read once for all hits; without them no ticket is returned.
    if (!ReadDeletionMarks(database, deleted)) return error = u"The tickets could not be read.", false;
    for (SearchHit& hit : hits) {
        FoundTicket match;
        // Gone since the search: a download committed in between.
        if (!LoadTicket(database, hit.ticketid, match.ticket)) continue;
        match.markedForDeletion = deleted.count(hit.ticketid) != 0;
        // The snippet is moved out of hits, which is not read again.
        match.snippet = std::move(hit.snippet);
        found.push_back(std::move(match));
    }
    NewActivity marks;
    // A failed load of the marks leaves isNew untouched here, and the search still succeeds.
    if (marks.Load(database)) {
        for (FoundTicket& match : found) match.isNew = marks.IsNew(match.ticket.ticketid, match.ticket.lastactivity);
    }
    return true;
}

}  // namespace DorvexMobile
