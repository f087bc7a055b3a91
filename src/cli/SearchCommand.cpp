/*
 * Runs the search command. It joins the positional words into one query and asks SearchDatabase
 * for at most --limit hits, 20 when the option is absent. While the search index is rebuilt, it
 * shows progress on the terminal unless the terminal is quiet. Hits go to standard output either
 * as a JSON array or as tab-separated rows of display id, subject and snippet. When nothing
 * matches, the output is still printed, an empty array in JSON, and the command then ends with a
 * failure status.
 */
#include <ostream>
#include <string>
#include <vector>

#include "app/TicketDatabase.h"
#include "app/TicketSearch.h"
#include "cli/Command.h"
#include "cli/Database.h"
#include "cli/Json.h"

namespace dvx::cli {

using namespace DorvexMobile;

int SearchCommand(Context& context, Options& options) {
    const auto limit = options.Number("--limit", 1, 100000);
    const bool json = options.Flag("--json");
    std::string words;
    // For example, the words bug and "two words" become the query bug "two words"; a word that
    // already holds a double quote is passed on unchanged.
    while (const auto word = options.NextPositional()) {
        if (!words.empty()) words += ' ';
        // A word the shell kept whole with its blanks was quoted: search it as a phrase.
        const bool phrase = word->find_first_of(" \t") != std::string::npos && word->find('"') == std::string::npos;
        words += phrase ? '"' + *word + '"' : *word;
    }
    options.Finish();
    if (!HasSearchWords(words)) throw UsageError("give the words to search for");

    TicketDatabase database;
    OpenDatabase(context, database);

    bool rebuilding = false;
    // The flag is set on the first call, so a non-redrawing terminal gets only one line, and it
    // later tells whether a progress line needs ending.
    const IndexProgress progress = [&](int done, int total) {
        // A pipe or a log gets one line, not one per ticket.
        if (context.terminal.CanRedraw()) {
            context.terminal.Progress("Indexing tickets: " + std::to_string(done) + " of " + std::to_string(total));
        } else if (!rebuilding) {
            context.terminal.Progress("Indexing " + std::to_string(total) + " tickets...");
        }
        rebuilding = true;
    };
    std::vector<SearchHit> hits;
    String error;
    const SearchOutcome outcome = SearchDatabase(database, words, static_cast<int>(limit.value_or(20)),
                                                 context.terminal.Quiet() ? IndexProgress{} : progress, hits, error);
    if (rebuilding) context.terminal.EndProgress();
    // The index file failing to open is reported apart from other failures, which carry their own
    // message in error.
    if (outcome == SearchOutcome::SideFileFailed)
        throw CommandFailure("the search index beside " + database.Path().ToUtf8() + " could not be opened");
    if (outcome == SearchOutcome::Failed) throw CommandFailure(error.ToUtf8());

    std::ostream& out = context.terminal.Out();
    if (json) {
        out << '[';
        for (std::size_t i = 0; i < hits.size(); ++i) {
            if (i) out << ',';
            JsonObject(out)
                .Field("ticketid", hits[i].ticketid)
                .Field("displayid", hits[i].displayid)
                .Field("subject", hits[i].subject)
                .Field("snippet", hits[i].snippet);
        }
        out << "]\n";
    } else {
        for (const SearchHit& hit : hits) {
            out << ListingCell(hit.displayid.ToUtf8()) << '\t' << ListingCell(hit.subject.ToUtf8()) << '\t'
                << ListingCell(hit.snippet.ToUtf8()) << '\n';
        }
    }
    // An empty result exits with failure even after printing "[]" in JSON mode.
    if (hits.empty()) {
        context.terminal.Message("dorvex search: no ticket matches " + words);
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace dvx::cli
