#pragma once
#include <atomic>

#include "core/SyncRecords.h"
#include "transport/NetworkEventSink.h"

namespace DorvexMobile {

// The stage number (SyncStage) travels with the network sink.

// The network notifications of a synchronisation's requests and the life of its stages. Every
// operation is called on a stage's worker thread.
class DMNetworkEventSink : public NetworkEventSink {
public:
    // A stage that finished well, as its last act: the next stage starts from here.
    virtual void OnStageComplete() {}
    // message is null when there is nothing to show beyond what was already shown.
    virtual void OnStageFailed(const dvx::String* /*message*/) {}
    // A failed request's whole message, before the box cuts it to its first hundred characters.
    virtual void OnRequestFailed(const dvx::String& /*message*/) {}
    virtual void OnCanceled() {}

    // Written by the stage that starts; cleared only when the synchronisation ends, so that the
    // hand-over between two stage threads cannot lose it.
    int GetStage() const noexcept { return stage_.load(); }
    void SetStage(int stage) noexcept { stage_.store(stage); }

private:
    std::atomic<int> stage_{kStageNone};
};

}  // namespace DorvexMobile
