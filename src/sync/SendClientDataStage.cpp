#include "exchange/AcceptedChanges.h"
#include "exchange/PushResults.h"
#include "exchange/XMLMgr.h"
#include "store/DatabaseLifecycle.h"
#include "sync/StageSteps.h"
#include "sync/Stages.h"
#include "sync/UploadRecord.h"
#include "transport/ServerCommands.h"
#include "transport/ServerSettings.h"

namespace DorvexMobile {

void SendClientDataStage(const StageStart& start) {
    start.network->SetStage(kStageSendClientData);
    if (start.CanceledNow()) return;
    {
        XMLMgrLock mgr;
        dvx::String database;
        ReadConfiguredPath(database);
        // What an earlier upload left in doubt is settled before anything is sent again.
        UploadRecord record(database);
        if (!record.Resolve(start, *mgr)) return;

        start.events->OnStatusText(u"Compiling data...");
        PushResultsLock results;
        results->Clear();
        results->held = record.Held();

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
        // Sent also when nothing is queued: the server's answer is still read. Recorded on the disk
        // before the body goes out: from then on the server may hold them, whatever becomes of this
        // process or its connection. A row a writer changed before the record could refuse it is
        // compiled again as it now is, a few times at most; from then on the record refuses writers.
        dvx::RequestBody document;
        for (int round = 1;; ++round) {
            SyncStatus status;
            mgr->BuildPushDocument(document, status, static_cast<XMLEventSink*>(start.events), &start.cancel,
                                   *start.host, record.Withheld());
            if (DocumentEnded(start, true, status)) return;
            const UploadRecord::Recorded recorded = record.BeforeSending(results->sentChanges, *start.host);
            if (recorded == UploadRecord::Recorded::Failed) {
                start.network->OnStageFailed(nullptr);
                return;
            }
            if (recorded == UploadRecord::Recorded::Ready || round == 3) break;
        }

        start.network->OnProgress(0, 0, 0);
        RequestResult result;
        dvx::String answer;
        RequestContext context = RequestContextOf(start);
        context.cancelOnlyWhileSending = true;
        PerformRequest(result, context, request, std::move(document), answer);
        record.AfterRequest(result);
        if (RequestEnded(start, result, u"send client data")) return;

        // The body went out whole: a cancel waits for the verdicts, so nothing is left in doubt.
        SyncStatus verdicts;
        const bool parsed = mgr->ParsePushResults(answer.View(), verdicts, nullptr);
        answer.Clear();
        if (DocumentEnded(start, parsed, verdicts)) return;

        record.RecordVerdicts(results->successList);
        ApplyAcceptedChanges(*start.host, static_cast<XMLEventSink*>(start.events));
        record.Settle(!results->removalFailed);
    }
    start.network->OnStageComplete();
}

}  // namespace DorvexMobile
