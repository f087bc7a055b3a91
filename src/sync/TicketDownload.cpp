#include "sync/TicketDownload.h"

#include <algorithm>
#include <functional>
#include <string>

#include "exchange/XMLMgr.h"
#include "store/DatabaseLifecycle.h"
#include "store/SQLite.h"
#include "store/SideFile.h"
#include "store/TicketDigests.h"
#include "sync/StageSteps.h"
#include "transport/ServerCommands.h"

namespace DorvexMobile {
namespace {

// The folder of the configured database: on the same disk as what the answer becomes. Empty
// (the temporary folder) when none is configured.
dvx::String DatabaseFolder() {
    dvx::String path;
    if (!ReadConfiguredPath(path)) return dvx::String();
    const std::string utf8 = path.ToUtf8();
    const std::size_t slash = utf8.rfind('/');
    return slash == std::string::npos ? dvx::String() : dvx::String::FromUtf8(utf8.substr(0, std::max<std::size_t>(slash, 1)));
}

// Whether an answer, known by its body's digest before the body arrives, is the one the
// configured database's tables hold already: then only its digest is taken on the way. The
// import judges it again under the database's write lock.
std::function<bool(const std::string&)> HeldAnswer() {
    return [](const std::string& bodyDigest) {
        dvx::String path;
        dvx::SQLite database;
        if (!ReadConfiguredPath(path) || !database.Open(path)) return false;
        RowCounts rows{};
        return IsLastAnswer(path, ReadImportGeneration(database), bodyDigest, rows);
    };
}

}  // namespace

bool DownloadTickets(const StageStart& start, XMLMgr& mgr, const dvx::String& endpoint) {
    if (start.CanceledNow()) return false;

    dvx::String request;
    SyncStatus status;
    mgr.BuildFetchDocument(request, status, *start.host);
    if (DocumentEnded(start, true, status)) return false;
    PrependSynchronizeTickets(request, endpoint, mgr.SessionId());
    if (request.IsEmpty()) {
        start.network->OnStageFailed(nullptr);
        dvx::ShowError(*start.host, u"An error occurred while preparing client data!");
        return false;
    }

    // The largest answer: only the received bytes are held, past a few megabytes in a file
    // beside the database, and its text is inflated as the import reads it. The answer the
    // tables hold already is not held at all.
    RequestContext context = RequestContextOf(start);
    context.spoolFolder = DatabaseFolder();
    context.bodyHeld = HeldAnswer();
    AnswerStream answer;
    for (;;) {
        start.network->OnRequestStart();
        start.network->OnProgress(0, 0, 0);
        RequestResult result;
        PerformRequest(result, context, request, answer);
        if (RequestEnded(start, result, u"synchronize tickets")) return false;

        SyncStatus imported;
        const bool finished =
            mgr.ImportTickets(answer, imported, &start.cancel, static_cast<XMLEventSink*>(start.events));
        // Passed over as the tables' own, which they were no longer once locked: fetched again, kept.
        if (!finished && !imported.Failed() && answer.PassedOver() && context.bodyHeld) {
            context.bodyHeld = nullptr;
            continue;
        }
        request.Clear();
        answer.Clear();
        return !DocumentEnded(start, finished, imported);
    }
}

}  // namespace DorvexMobile
