#include "sync/TicketDownload.h"

#include <algorithm>
#include <string>

#include "exchange/XMLMgr.h"
#include "store/DatabaseLifecycle.h"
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

    start.network->OnRequestStart();
    start.network->OnProgress(0, 0, 0);
    RequestResult result;
    // The largest answer: only the received bytes are held, past a few megabytes in a file
    // beside the database, and its text is inflated as the import reads it.
    RequestContext context = RequestContextOf(start);
    context.spoolFolder = DatabaseFolder();
    AnswerStream answer;
    PerformRequest(result, context, request, answer);
    request.Clear();
    if (RequestEnded(start, result, u"synchronize tickets")) return false;

    SyncStatus imported;
    const bool finished = mgr.ImportTickets(answer, imported, &start.cancel, static_cast<XMLEventSink*>(start.events));
    answer.Clear();
    return !DocumentEnded(start, finished, imported);
}

}  // namespace DorvexMobile
