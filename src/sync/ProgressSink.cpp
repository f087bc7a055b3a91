#include "sync/ProgressSink.h"

#include <algorithm>
#include <new>
#include <system_error>

#include "core/Exception.h"
#include "store/DatabaseLifecycle.h"
#include "sync/SyncReport.h"

namespace DorvexMobile {
namespace {

constexpr const char16_t* kAwaitingVerdicts = u"Waiting for the server's answer to the upload...";

const char16_t* SendingText(int stage) {
    switch (stage) {
        case kStageLogIn: return u"Logging in...";
        case kStageSendClientData: return u"Sending data...";
        case kStageSynchronizeTickets: return u"Requesting tickets...";
        case kStageLogOut: return u"Logging out...";
        default: return nullptr;
    }
}

const char16_t* ReceivingText(int stage) {
    switch (stage) {
        case kStageLogIn: return u"Logging in...";
        case kStageSynchronizeTickets: return u"Downloading tickets...";
        case kStageLogOut: return u"Logging out...";
        default: return nullptr;  // the upload's percentage stays in view while its verdicts arrive
    }
}

// The verdicts of a run that failed or was cancelled. Failing to copy them loses only their
// listing: the upload stage has settled the queue already.
SyncReport TakeReportOfFailedRun() noexcept {
    try {
        return TakeSyncReport();
    } catch (const std::bad_alloc&) {
    } catch (const dvx::Exception&) {
    }
    return SyncReport{};
}

}  // namespace

ProgressSink::ProgressSink(dvx::Host& host, SyncView& view, StageProcedures stages)
    : host_(host), view_(view), stages_(std::move(stages)), cancel_(dvx::Event::Open(u"DMProgress")) {}

ProgressSink::~ProgressSink() {
    std::unique_lock lock(mutex_);
    // Going away mid-sync (the program ends): stop at the stage's next check rather than finish.
    if (running_) cancel_.Set();
    idle_.wait(lock, [this] { return !running_; });
    lock.unlock();
    JoinFinishedThreads();
}

bool ProgressSink::Start() {
    {
        std::unique_lock lock(mutex_);
        if (running_) {
            lock.unlock();
            dvx::ShowError(host_, u"An internal error has occurred.");
            return false;
        }
        lastReport_ = SyncReport{};  // a start refused below has uploaded nothing
    }
    JoinFinishedThreads();
    if (!LockDatabase()) return false;
    cancel_.Reset();
    std::shared_ptr<dvx::TransferShare> share;
    try {
        share = std::make_shared<dvx::TransferShare>();
    } catch (const std::bad_alloc&) {
        // The requests then go unshared, each with its own handshake.
    }
    {
        std::lock_guard lock(mutex_);
        running_ = true;
        lastEnd_ = SyncEnd::None;
        uploadTotal_ = uploaded_ = 0;
        share_ = std::move(share);
    }
    if (!StartStage(kStageLogIn)) {
        dvx::ShowError(host_, u"An internal error has occurred.");
        // No stage ran: nothing was uploaded, and the front end's thread takes no engine lock.
        Finish(SyncEnd::Failed, SyncReport{});
        return false;
    }
    return true;
}

bool ProgressSink::LockDatabase() {
    dvx::String database;
    // Without a configured database there is nothing to send twice; the stages say what is missing.
    if (!ReadConfiguredPath(database)) return true;
    SyncLock lock;
    switch (lock.TryAcquire(database)) {
        case SyncLock::Outcome::Acquired: break;
        case SyncLock::Outcome::Failed:
            // Unguarded, a second synchronisation could send the same queue again.
            dvx::ShowError(host_, SyncLock::FailureText(database, lock.Error()));
            return false;
        case SyncLock::Outcome::Held: {
            dvx::String text;
            if (lock.HolderPid() > 0)
                text.Format(u"A synchronisation is already running (process %d).", static_cast<int>(lock.HolderPid()));
            else
                text = u"A synchronisation is already running.";
            dvx::ShowError(host_, text);
            return false;
        }
    }
    std::lock_guard guard(mutex_);
    databaseLock_ = std::move(lock);
    return true;
}

std::shared_ptr<const dvx::TransferShare> ProgressSink::LastShare() const {
    std::lock_guard lock(mutex_);
    return share_;
}

void ProgressSink::Cancel() {
    if (StatusText() != kAwaitingVerdicts) SetStatus(u"Canceling...");
    cancel_.Set();
}

void ProgressSink::SetHeldForwards(HeldForwards how) {
    std::lock_guard lock(mutex_);
    heldForwards_ = how;
}

bool ProgressSink::StartStage(int stage) {
    const StageProcedure& procedure = stages_[static_cast<std::size_t>(stage - 1)];
    if (!procedure) return false;
    std::shared_ptr<dvx::TransferShare> share;
    HeldForwards heldForwards;
    {
        std::lock_guard lock(mutex_);
        share = share_;
        heldForwards = heldForwards_;
    }
    StageStart start{cancel_, this, this, this, &host_, std::move(share), heldForwards};
    try {
        std::thread worker([this, procedure, start] {
            try {
                procedure(start);
            } catch (...) {
                // Whatever escapes a stage ends the synchronisation, with nothing more to show.
                OnStageFailed(nullptr);
            }
        });
        std::lock_guard lock(mutex_);
        threads_.push_back(std::move(worker));
    } catch (const std::system_error&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void ProgressSink::OnStageComplete() {
    const int stage = GetStage();
    if (stage >= kStageLogIn && stage <= kStageSynchronizeTickets) {
        if (!StartStage(stage + 1)) {
            view_.RestoreMainWindow();
            dvx::ShowError(host_, u"An internal error has occurred!");
            Finish(SyncEnd::Failed, TakeReportOfFailedRun());
        }
    } else if (stage == kStageLogOut) {
        // Taken here, on the stage's thread: the front end asks about the errors from this copy.
        SyncReport report = TakeSyncReport();
        view_.RestoreMainWindow();
        view_.EndSynchronization(report);
        view_.ReloadTicketList();
        Finish(SyncEnd::Completed, std::move(report));
    }
}

void ProgressSink::OnStageFailed(const dvx::String* message) {
    if (!IsRunning()) return;
    SetStage(kStageNone);
    view_.RestoreMainWindow();
    if (message) dvx::ShowError(host_, *message);
    // A failed run still tells what its upload had accepted.
    Finish(SyncEnd::Failed, TakeReportOfFailedRun());
}

void ProgressSink::OnCanceled() {
    if (!IsRunning()) return;
    SetStage(kStageNone);
    view_.ClearPercent();
    view_.RestoreMainWindow();
    Finish(SyncEnd::Canceled, TakeReportOfFailedRun());
}

void ProgressSink::Finish(SyncEnd how, SyncReport report) {
    std::lock_guard lock(mutex_);
    if (!running_) return;
    running_ = false;
    lastEnd_ = how;
    lastReport_ = std::move(report);
    databaseLock_.Release();
    idle_.notify_all();
}

void ProgressSink::JoinFinishedThreads() {
    // A stage's thread hands in the next stage's thread only after starting it, so that one may
    // end the synchronisation before it is listed; once its starter is joined it is listed.
    for (;;) {
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(mutex_);
            threads.swap(threads_);
        }
        if (threads.empty()) return;
        for (std::thread& t : threads) {
            if (t.joinable()) t.join();
        }
    }
}

bool ProgressSink::IsRunning() const {
    std::lock_guard lock(mutex_);
    return running_;
}

bool ProgressSink::WaitUntilIdle(std::chrono::milliseconds timeout) {
    {
        std::unique_lock lock(mutex_);
        if (!idle_.wait_for(lock, timeout, [this] { return !running_; })) return false;
    }
    JoinFinishedThreads();
    return true;
}

SyncEnd ProgressSink::LastEnd() const {
    std::lock_guard lock(mutex_);
    return lastEnd_;
}

SyncReport ProgressSink::LastReport() const {
    std::lock_guard lock(mutex_);
    return lastReport_;
}

dvx::String ProgressSink::StatusText() const {
    std::lock_guard lock(mutex_);
    return status_;
}

void ProgressSink::SetStatus(const dvx::String& text) {
    {
        std::lock_guard lock(mutex_);
        if (status_ == text) return;  // no flicker
        status_ = text;
    }
    view_.ShowStatus(text);
}

void ProgressSink::OnRequestingConnection() { SetStatus(u"Requesting Connection..."); }
void ProgressSink::OnConnecting(const dvx::String&) { SetStatus(u"Connecting..."); }
void ProgressSink::OnConnected(const dvx::String&) { SetStatus(u"Connected"); }

void ProgressSink::OnResolving(const dvx::String& host) {
    dvx::String text;
    text.Format(u"Resolving %s...", host.c_str());
    SetStatus(text);
}

void ProgressSink::OnResolved(const dvx::String& address) {
    dvx::String text;
    text.Format(u"Resolved to %s", address.c_str());
    SetStatus(text);
}

void ProgressSink::OnProgress(std::uint64_t, std::uint64_t, std::int64_t percent) {
    view_.ShowPercent(percent);
}

void ProgressSink::OnSending() {
    if (const char16_t* text = SendingText(GetStage())) SetStatus(text);
}

void ProgressSink::OnReceiving() {
    if (const char16_t* text = ReceivingText(GetStage())) SetStatus(text);
}

void ProgressSink::OnBytesSent(std::uint64_t bytes) {
    std::uint64_t total, done;
    {
        std::lock_guard lock(mutex_);
        if (uploadTotal_ == 0) return;
        uploaded_ += bytes;
        total = uploadTotal_;
        done = uploaded_;
    }
    OnPercent(total, done, static_cast<std::int64_t>(done * 100 / total));
}

void ProgressSink::OnClosing() { SetStatus(u"Closing connection..."); }
void ProgressSink::OnClosed() { SetStatus(u"Connection closed"); }

void ProgressSink::OnUploadStart(std::uint64_t totalBytes) {
    {
        std::lock_guard lock(mutex_);
        uploadTotal_ = totalBytes;
        uploaded_ = 0;
    }
    view_.ShowPercent(0);
}

void ProgressSink::OnUploadEnd() {
    view_.ShowPercent(0);
    // The server may act on it from now on: the upload is no longer cancelled, only waited for.
    if (GetStage() == kStageSendClientData) SetStatus(kAwaitingVerdicts);
}

void ProgressSink::OnStatusText(const dvx::String& text) { SetStatus(text); }

void ProgressSink::OnPercent(std::uint64_t, std::uint64_t, std::int64_t percent) {
    view_.ShowPercent(std::min<std::int64_t>(percent, 100));
}

void ProgressSink::OnInflateProgress(std::uint32_t done, std::uint32_t expected, std::uint32_t percent) {
    SetStatus(u"Decompressing data...");
    OnPercent(expected, done, percent);
}

}  // namespace DorvexMobile
