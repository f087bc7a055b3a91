#pragma once
#include <array>
#include <chrono>
#include <functional>
#include <memory>

#include "core/String.h"
#include "core/SyncRecords.h"
#include "core/SyncView.h"

namespace dvx {
class Host;
}

namespace DorvexMobile {

// What a stage's thread is handed; only a test that stands in for a stage needs its members.
struct StageStart;
using SyncStageProcedure = std::function<void(const StageStart&)>;
// Log in, send client data, synchronize tickets, log out.
using SyncStageProcedures = std::array<SyncStageProcedure, 4>;

// Synchronising with the server: the four stages in turn, each on a thread of its own, while
// this process holds the configured database's synchronisation lock. The stages ask the user
// through the host and tell the view how far they are; the end is told to the view with the
// report, which stays readable here afterwards. One synchronisation at a time; the object is
// reused for the next.
class Synchronization {
public:
    // stages: stand-ins for the four stages (tests); when none is given, the real ones. An empty
    // one among stand-ins is a stage that cannot be started.
    Synchronization(dvx::Host& host, SyncView& view, SyncStageProcedures stages = {});
    Synchronization(const Synchronization&) = delete;
    Synchronization& operator=(const Synchronization&) = delete;
    // Cancels a running synchronisation and waits for it to end.
    ~Synchronization();

    // Starts with the log-in stage. False, after "An internal error has occurred." when it
    // cannot start or one is running, or after "A synchronisation is already running (process
    // %d)." when another one, in any process, holds the configured database.
    bool Start();
    // Shows "Canceling..."; the running stage ends at its next check.
    void Cancel();
    // What the next synchronisations do with a forward an interrupted upload may have delivered
    // (asked by default).
    void SetHeldForwards(HeldForwards policy);

    bool IsRunning() const;
    // Waits until no synchronisation runs and its threads have ended; false on timeout.
    bool WaitUntilIdle(std::chrono::milliseconds timeout);
    SyncEnd LastEnd() const;
    // What the upload of the last synchronisation left (accepted changes, the error list),
    // taken when it ended, however it ended; empty when none has ended or it could not start.
    SyncReport LastReport() const;
    // The running stage (SyncStage); kStageNone between synchronisations and after a failure.
    int Stage() const;
    // The stage that started last, kept after a failure: where it went wrong.
    int LastStage() const;

private:
    struct Engine;
    std::unique_ptr<Engine> engine_;
};

// After a completed synchronisation: brings the search index and the seen marks beside the
// configured database up to date with the download. False, with error set, when that failed;
// the next search then rebuilds the index.
bool RefreshSearchAfterSync(dvx::String& error);

}  // namespace DorvexMobile
