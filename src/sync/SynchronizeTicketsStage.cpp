/*
 * Runs the ticket stage: it reads the server settings, then downloads and imports tickets under
 * the XMLMgr lock.
 */
#include "exchange/XMLMgr.h"
#include "sync/Stages.h"
#include "sync/TicketDownload.h"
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
        // On false, DownloadTickets has already ended the stage, so nothing more is sent.
        if (!DownloadTickets(start, *mgr, endpoint)) return;
    }
    start.network->OnStageComplete();
}

}  // namespace DorvexMobile
