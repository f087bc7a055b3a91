// The network code comes with this file alone: a program that never synchronises does not
// link it.
#include "app/Synchronization.h"

#include <atomic>

#include "app/DamagedAttachments.h"
#include "store/DatabaseLifecycle.h"
#include "sync/ProgressSink.h"
#include "sync/SideFileRefresh.h"
#include "sync/Stages.h"

namespace DorvexMobile {

namespace {

// Notes the files the download kept after a failed checksum before the front end hears of the
// end, so that every front end lists them as damaged from then on, not only the one that ran it.
class NotingDamage final : public SyncView {
public:
    explicit NotingDamage(SyncView& view) : view_(view) {}
    void ShowStatus(const dvx::String& text) override { view_.ShowStatus(text); }
    void ShowPercent(std::int64_t percent) override { view_.ShowPercent(percent); }
    void ShowRequestFailure(const dvx::String& message) override { view_.ShowRequestFailure(message); }
    void ClearPercent() override { view_.ClearPercent(); }
    void RestoreMainWindow() override { view_.RestoreMainWindow(); }
    void EndSynchronization(const SyncReport& report) override {
        NoteDamagedAttachments(report);
        view_.EndSynchronization(report);
    }
    void ReloadTicketList() override { view_.ReloadTicketList(); }

private:
    SyncView& view_;
};

}  // namespace

struct Synchronization::Engine {
    Engine(dvx::Host& host, SyncView& view, SyncStageProcedures stages)
        : noting(view), sink(host, noting, NotingLastStage(std::move(stages))) {}

    // Each stage notes that it started before it runs.
    StageProcedures NotingLastStage(SyncStageProcedures stages) {
        bool any = false;
        for (const SyncStageProcedure& stage : stages) any = any || static_cast<bool>(stage);
        if (!any) stages = DefaultStages();
        for (std::size_t i = 0; i < stages.size(); ++i) {
            if (!stages[i]) continue;
            stages[i] = [this, stage = static_cast<int>(i) + 1, run = std::move(stages[i])](const StageStart& start) {
                lastStage = stage;
                run(start);
            };
        }
        return stages;
    }

    std::atomic<int> lastStage{kStageNone};
    NotingDamage noting;
    ProgressSink sink;  // after lastStage: its stages write it until the sink is gone
};

Synchronization::Synchronization(dvx::Host& host, SyncView& view, SyncStageProcedures stages)
    : engine_(std::make_unique<Engine>(host, view, std::move(stages))) {}

Synchronization::~Synchronization() = default;

bool Synchronization::Start() {
    // A refused start leaves the running synchronisation's stage alone.
    if (!engine_->sink.IsRunning()) engine_->lastStage = kStageNone;
    return engine_->sink.Start();
}

void Synchronization::Cancel() { engine_->sink.Cancel(); }
void Synchronization::SetHeldForwards(HeldForwards policy) { engine_->sink.SetHeldForwards(policy); }
bool Synchronization::IsRunning() const { return engine_->sink.IsRunning(); }
bool Synchronization::WaitUntilIdle(std::chrono::milliseconds timeout) { return engine_->sink.WaitUntilIdle(timeout); }
SyncEnd Synchronization::LastEnd() const { return engine_->sink.LastEnd(); }
SyncReport Synchronization::LastReport() const { return engine_->sink.LastReport(); }
int Synchronization::Stage() const { return engine_->sink.GetStage(); }
int Synchronization::LastStage() const { return engine_->lastStage.load(); }

bool RefreshSearchAfterSync(dvx::String& error) {
    dvx::String path;
    if (!ReadConfiguredPath(path)) return true;  // nothing was downloaded into a database
    return RefreshSideFile(path, error);
}

}  // namespace DorvexMobile
