/*
 * Logs in as the first stage. While it holds the XML manager's lock, it clears the manager, reads
 * the server settings, URL-encodes the user name, performs the request, then parses and saves the
 * answer. A failure before the request ends the stage through OnStageFailed with a message.
 */
#include "exchange/LoginStorage.h"
#include "exchange/XMLMgr.h"
#include "sync/StageSteps.h"
#include "sync/Stages.h"
#include "transport/ServerCommands.h"
#include "transport/ServerSettings.h"

namespace DorvexMobile {

void LogInStage(const StageStart& start) {
    start.network->SetStage(kStageLogIn);
    dvx::String answer;
    {
        // The lock ends with this block, before OnStageComplete starts the next stage, which locks
        // the manager again.
        XMLMgrLock mgr;
        mgr->Clear();

        dvx::String endpoint, user, password;
        if (!ReadServerSettings(endpoint, user, password, *start.host)) {
            const dvx::String message(u"Failed to get URL/user/password from registry!");
            start.network->OnStageFailed(&message);
            return;
        }
        dvx::String encodedUser;
        if (!EncodeUserName(user, encodedUser)) {
            const dvx::String message(u"Failed to URL-encode user name!");
            start.network->OnStageFailed(&message);
            return;
        }
        dvx::String request = LogInRequest(endpoint, encodedUser, password);
        if (start.CanceledNow()) return;

        start.network->OnRequestStart();
        start.network->OnProgress(0, 0, 0);
        RequestResult result;
        PerformRequest(result, RequestContextOf(start), request, answer);
        // The request carries the password; it is emptied as soon as the request returns.
        request.Clear();
        if (RequestEnded(start, result, u"log in to the server")) return;

        SyncStatus status;
        const bool parsed = mgr->ParseLogin(answer.View(), status, &start.cancel);
        if (DocumentEnded(start, parsed, status)) return;

        // A failed save only shows an error; the stage still completes.
        if (!SaveLoginXML(answer.View())) {
            dvx::ShowError(*start.host, u"Unable to save login XML data to persistent storage!");
        }
    }
    start.network->OnStageComplete();
}

}  // namespace DorvexMobile
