/*
 * Logs out as the last stage, with the session id the manager kept from logging in. Its failures
 * reach OnStageFailed without a message, and the answer is never read.
 */
#include "exchange/XMLMgr.h"
#include "sync/StageSteps.h"
#include "sync/Stages.h"
#include "transport/ServerCommands.h"
#include "transport/ServerSettings.h"

namespace DorvexMobile {

void LogOutStage(const StageStart& start) {
    start.network->SetStage(kStageLogOut);
    dvx::String endpoint, user, password;
    // The settings are read before the manager is locked; log-in reads them under the lock.
    if (!ReadServerSettings(endpoint, user, password, *start.host)) {
        start.network->OnStageFailed(nullptr);
        return;
    }
    {
        XMLMgrLock mgr;
        dvx::String encodedUser;
        if (!EncodeUserName(user, encodedUser)) {
            start.network->OnStageFailed(nullptr);
            return;
        }
        dvx::String request = LogOutRequest(endpoint, encodedUser, password, mgr->SessionId());
        if (start.CanceledNow()) return;

        start.network->OnRequestStart();
        RequestResult result;
        dvx::String answer;  // not examined
        PerformRequest(result, RequestContextOf(start), request, answer);
        if (RequestEnded(start, result, u"log out from the server")) return;
    }
    start.network->OnStageComplete();
}

// The order is the stage numbers: ProgressSink takes stage n from index n - 1, so log in is stage
// 1.
StageProcedures DefaultStages() {
    return {LogInStage, SendClientDataStage, SynchronizeTicketsStage, LogOutStage};
}

}  // namespace DorvexMobile
