#include "exchange/XMLMgr.h"
#include "sync/StageSteps.h"
#include "sync/Stages.h"
#include "transport/ServerCommands.h"
#include "transport/ServerSettings.h"

namespace DorvexMobile {

void SynchronizeTicketsStage(const StageStart& start) {
    start.network->SetStage(kStageSynchronizeTickets);
    dvx::String endpoint, user, password;
    if (!ReadServerSettings(endpoint, user, password, *start.host)) {
        start.network->OnStageFailed(nullptr);
        return;
    }
    {
        XMLMgrLock mgr;
        if (start.CanceledNow()) return;

        dvx::String request;
        SyncStatus status;
        mgr->BuildFetchDocument(request, status, *start.host);
        if (DocumentEnded(start, true, status)) return;
        PrependSynchronizeTickets(request, endpoint, mgr->SessionId());
        if (request.IsEmpty()) {
            start.network->OnStageFailed(nullptr);
            dvx::ShowError(*start.host, u"An error occurred while preparing client data!");
            return;
        }

        start.network->OnRequestStart();
        start.network->OnProgress(0, 0, 0);
        RequestResult result;
        // The largest answer: only the received bytes are held, and its text is inflated as the
        // import reads it.
        AnswerStream answer;
        PerformRequest(result, RequestContextOf(start), request, answer);
        request.Clear();
        if (RequestEnded(start, result, u"synchronize tickets")) return;

        SyncStatus imported;
        const bool finished =
            mgr->ImportTickets(answer, imported, &start.cancel, static_cast<XMLEventSink*>(start.events));
        answer.Clear();
        if (DocumentEnded(start, finished, imported)) return;
    }
    start.network->OnStageComplete();
}

}  // namespace DorvexMobile
