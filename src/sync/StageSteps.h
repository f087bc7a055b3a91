#pragma once
#include "exchange/SyncStatus.h"
#include "sync/ReportRequestError.h"
#include "sync/StageStart.h"
#include "transport/PerformRequest.h"

namespace DorvexMobile {

// Steps the stages share.

// The request context of a stage: its host, cancel signal, sinks and the sync's share.
inline RequestContext RequestContextOf(const StageStart& start) {
    RequestContext context{*start.host};
    context.cancel = &start.cancel;
    context.networkSink = start.network;
    context.inflateSink = start.zlib;
    context.share = start.share.get();
    return context;
}

// Ends the stage with no message of its own, then shows the failed document step.
inline void FailWithStatus(const StageStart& start, const SyncStatus& status) {
    start.network->OnStageFailed(nullptr);
    dvx::ShowError(*start.host, status.Describe());
}

// After a request: true when the stage must end here (a failure was reported, or the request was
// canceled and OnCanceled sent).
inline bool RequestEnded(const StageStart& start, const RequestResult& result, const char16_t* description) {
    if (ReportRequestError(result, description, start.network, *start.host)) return true;
    if (result.Canceled()) {
        start.network->OnCanceled();
        return true;
    }
    return false;
}

// After a document step: true when the stage must end here. A canceled step is a cancellation,
// never a failure box.
inline bool DocumentEnded(const StageStart& start, bool finished, const SyncStatus& status) {
    if (status.Canceled()) {
        start.network->OnCanceled();
        return true;
    }
    if (!finished || status.Failed()) {
        FailWithStatus(start, status);
        return true;
    }
    return false;
}

}  // namespace DorvexMobile
