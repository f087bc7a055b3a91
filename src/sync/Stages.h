#pragma once
#include "sync/StageStart.h"

namespace DorvexMobile {

// The four stage procedures. Each ends with exactly one of OnStageComplete, OnStageFailed or
// OnCanceled on the start block's network sink, and holds the XMLMgr lock for its network and
// document work (then the PushResults lock, never the other way round).
void LogInStage(const StageStart& start);
void SendClientDataStage(const StageStart& start);
void SynchronizeTicketsStage(const StageStart& start);
void LogOutStage(const StageStart& start);

// The four in their order, for ProgressSink.
StageProcedures DefaultStages();

}  // namespace DorvexMobile
