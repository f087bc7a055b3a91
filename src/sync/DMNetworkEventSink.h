#pragma once
#include <atomic>
#include <cstdint>

#include "core/String.h"

namespace DorvexMobile {

// Synchronisation stages; the stage number travels with the network sink.
enum SyncStage : int {
    kStageNone = 0,
    kStageLogIn = 1,
    kStageSendClientData = 2,
    kStageSynchronizeTickets = 3,
    kStageLogOut = 4,
};

// Network progress and the life of the synchronisation stages. Every operation is called on a
// stage's worker thread. The defaults do nothing so that a sink only overrides what it shows.
class DMNetworkEventSink {
public:
    virtual ~DMNetworkEventSink() = default;

    virtual void OnRequestStart() {}
    virtual void OnRequestingConnection() {}
    virtual void OnConnecting(const dvx::String& /*info*/) {}
    virtual void OnConnected(const dvx::String& /*info*/) {}
    virtual void OnResolving(const dvx::String& /*host*/) {}
    virtual void OnResolved(const dvx::String& /*address*/) {}
    // Not clamped: a download may report more than 100 percent.
    virtual void OnProgress(std::uint64_t /*total*/, std::uint64_t /*done*/, std::int64_t /*percent*/) {}
    virtual void OnSending() {}
    virtual void OnBytesSent(std::uint64_t /*bytes*/) {}
    virtual void OnReceiving() {}
    virtual void OnBytesReceived(std::uint64_t /*bytes*/) {}
    virtual void OnClosing() {}
    virtual void OnClosed() {}
    // A stage that finished well, as its last act: the next stage starts from here.
    virtual void OnStageComplete() {}
    // message is null when there is nothing to show beyond what was already shown.
    virtual void OnStageFailed(const dvx::String* /*message*/) {}
    virtual void OnCanceled() {}
    virtual void OnUploadStart(std::uint64_t /*totalBytes*/) {}
    virtual void OnUploadEnd() {}

    // Written by the stage that starts; cleared only when the synchronisation ends, so that the
    // hand-over between two stage threads cannot lose it.
    int GetStage() const noexcept { return stage_.load(); }
    void SetStage(int stage) noexcept { stage_.store(stage); }

private:
    std::atomic<int> stage_{kStageNone};
};

}  // namespace DorvexMobile
