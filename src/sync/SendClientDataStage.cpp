#include "exchange/AcceptedChanges.h"
#include "exchange/PushResults.h"
#include "exchange/XMLMgr.h"
#include "sync/StageSteps.h"
#include "sync/Stages.h"
#include "transport/ServerCommands.h"
#include "transport/ServerSettings.h"

namespace DorvexMobile {

void SendClientDataStage(const StageStart& start) {
    start.network->SetStage(kStageSendClientData);
    if (start.CanceledNow()) return;
    {
        XMLMgrLock mgr;
        start.events->OnStatusText(u"Compiling data...");
        PushResultsLock results;
        results->Clear();

        // Sent also when nothing is queued: the server's answer is still read.
        dvx::RequestBody document;
        SyncStatus status;
        mgr->BuildPushDocument(document, status, static_cast<XMLEventSink*>(start.events), &start.cancel,
                               *start.host);
        if (DocumentEnded(start, true, status)) return;

        dvx::String endpoint, user, password;
        if (!ReadServerSettings(endpoint, user, password, *start.host)) {
            start.network->OnStageFailed(nullptr);
            return;
        }
        dvx::String request;
        PrependSendClientData(request, endpoint, mgr->SessionId());
        if (request.IsEmpty()) {
            start.network->OnStageFailed(nullptr);
            dvx::ShowError(*start.host, u"An error occurred while preparing client data!");
            return;
        }

        start.network->OnProgress(0, 0, 0);
        RequestResult result;
        dvx::String answer;
        PerformRequest(result, RequestContextOf(start), request, std::move(document), answer);
        if (RequestEnded(start, result, u"send client data")) return;

        SyncStatus verdicts;
        const bool parsed = mgr->ParsePushResults(answer.View(), verdicts, &start.cancel);
        answer.Clear();
        if (DocumentEnded(start, parsed, verdicts)) return;

        ApplyAcceptedChanges(*start.host, static_cast<XMLEventSink*>(start.events));
    }
    start.network->OnStageComplete();
}

}  // namespace DorvexMobile
