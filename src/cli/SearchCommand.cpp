#include <ostream>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/Database.h"
#include "cli/Json.h"
#include "store/DatabaseLifecycle.h"
#include "store/SearchIndex.h"
#include "store/SideFile.h"

namespace dvx::cli {

using namespace DorvexMobile;

int SearchCommand(Context& context, Options& options) {
    const auto limit = options.Number("--limit", 1, 100000);
    const bool json = options.Flag("--json");
    std::string words;
    while (const auto word = options.NextPositional()) {
        if (!words.empty()) words += ' ';
        // A word the shell kept whole with its blanks was quoted: search it as a phrase.
        const bool phrase = word->find_first_of(" \t") != std::string::npos && word->find('"') == std::string::npos;
        words += phrase ? '"' + *word + '"' : *word;
    }
    options.Finish();
    if (BuildMatchExpression(words).empty()) throw UsageError("give the words to search for");

    SQLiteTickets connection;
    OpenDatabase(context, connection);
    String path;
    ReadConfiguredPath(path);
    SQLite side;
    if (!OpenSideFile(path, side)) throw CommandFailure("the search index beside " + path.ToUtf8() + " could not be opened");

    bool rebuilding = false;
    const IndexProgress progress = [&](int done, int total) {
        rebuilding = true;
        context.terminal.Progress("Indexing tickets: " + std::to_string(done) + " of " + std::to_string(total));
    };
    std::vector<SearchHit> hits;
    String error;
    const bool ok = SearchTickets(connection, side, words, static_cast<int>(limit.value_or(20)), SearchMarkers{},
                                  context.terminal.Quiet() ? IndexProgress{} : progress, hits, error);
    if (rebuilding) context.terminal.EndProgress();
    if (!ok) throw CommandFailure(error.ToUtf8());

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
    if (hits.empty()) {
        context.terminal.Message("dorvex: no ticket matches " + words);
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace dvx::cli
