#pragma once
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/Event.h"
#include "core/Host.h"
#include "core/SyncRecords.h"
#include "core/SyncView.h"
#include "exchange/EventSink.h"
#include "store/SyncLock.h"
#include "sync/DMNetworkEventSink.h"
#include "sync/StageStart.h"
#include "transport/ZLibInflate.h"

namespace DorvexMobile {

// The event sink of a synchronisation and the hand-over between its stages, independent of any
// front end: it turns sink calls into status texts and percentages for a SyncView, starts each
// next stage's thread from OnStageComplete, and after the last stage hands the end of the
// synchronisation to the view. However it ends, the verdicts are taken (TakeSyncReport) on the
// stage's thread before the end is told, so that no front end reaches for the verdicts' lock.
// One synchronisation at a time; the object is reused for the next.
class ProgressSink final : public DMNetworkEventSink, public XMLEventSink, public dvx::ZLibEventSink {
public:
    // stages: the four stage procedures; tests pass their own.
    ProgressSink(dvx::Host& host, SyncView& view, StageProcedures stages);
    ProgressSink(const ProgressSink&) = delete;
    ProgressSink& operator=(const ProgressSink&) = delete;
    // Cancels a running synchronisation and waits for it to end.
    ~ProgressSink() override;

    // Starts a synchronisation with stage 1 (front-end thread), holding the configured database's
    // synchronisation lock until it ends. Resets the cancel signal. False, after "An internal
    // error has occurred." when the stage cannot be started or one is running, after "A
    // synchronisation is already running (process %d)." when another one (in any process) holds
    // the lock, or after "The synchronisation lock '%s' cannot be opened: %s." when the lock
    // cannot be had at all (the database file missing, or not writable by this user).
    bool Start();
    // The Cancel command: shows "Canceling..." and signals the cancel event; the running stage
    // ends at its next check. An upload whose body is out is not stopped: the status stays
    // "Waiting for the server's answer to the upload..." until its verdicts are in.
    void Cancel();
    // What the next synchronisations do with a forward an interrupted upload may have delivered;
    // the user is asked unless told otherwise.
    void SetHeldForwards(HeldForwards how);

    bool IsRunning() const;
    // Waits until no synchronisation runs and its threads have ended; false on timeout.
    bool WaitUntilIdle(std::chrono::milliseconds timeout);
    SyncEnd LastEnd() const;
    // What the upload of the last synchronisation left, taken when it ended; empty before the
    // first end and when a synchronisation could not start.
    SyncReport LastReport() const;
    // The status line as last shown.
    dvx::String StatusText() const;
    // What the requests of the last (or running) synchronisation shared; null before the first.
    std::shared_ptr<const dvx::TransferShare> LastShare() const;

    // DMNetworkEventSink
    void OnRequestStart() override {}
    void OnRequestingConnection() override;
    void OnConnecting(const dvx::String& info) override;
    void OnConnected(const dvx::String& info) override;
    void OnResolving(const dvx::String& host) override;
    void OnResolved(const dvx::String& address) override;
    void OnProgress(std::uint64_t total, std::uint64_t done, std::int64_t percent) override;
    void OnSending() override;
    void OnBytesSent(std::uint64_t bytes) override;
    void OnReceiving() override;
    void OnBytesReceived(std::uint64_t) override {}
    void OnClosing() override;
    void OnClosed() override;
    void OnStageComplete() override;
    void OnStageFailed(const dvx::String* message) override;
    void OnRequestFailed(const dvx::String& message) override { view_.ShowRequestFailure(message); }
    void OnCanceled() override;
    void OnUploadStart(std::uint64_t totalBytes) override;
    void OnUploadEnd() override;

    // EventSink
    void OnStatusText(const dvx::String& text) override;
    void OnPercent(std::uint64_t total, std::uint64_t done, std::int64_t percent) override;

    // ZLibEventSink
    void OnInflateError(const dvx::String&) override {}
    void OnInflateProgress(std::uint32_t done, std::uint32_t expected, std::uint32_t percent) override;

private:
    bool StartStage(int stage);
    bool LockDatabase();
    void SetStatus(const dvx::String& text);
    void Finish(SyncEnd how, SyncReport report);
    void JoinFinishedThreads();

    dvx::Host& host_;
    SyncView& view_;
    StageProcedures stages_;
    dvx::Event cancel_;

    mutable std::mutex mutex_;
    std::condition_variable idle_;
    bool running_ = false;
    SyncEnd lastEnd_ = SyncEnd::None;
    SyncReport lastReport_;
    std::vector<std::thread> threads_;
    SyncLock databaseLock_;
    dvx::String status_;
    std::shared_ptr<dvx::TransferShare> share_;
    HeldForwards heldForwards_ = HeldForwards::Ask;
    std::uint64_t uploadTotal_ = 0;
    std::uint64_t uploaded_ = 0;
};

}  // namespace DorvexMobile
