#include "sync/SideFileRefresh.h"

#include <cstdint>
#include <vector>

#include "store/LogCheckpoint.h"
#include "store/SQLite.h"
#include "store/SearchFile.h"
#include "store/SearchIndex.h"
#include "store/SeenMarks.h"
#include "store/SideFile.h"
#include "store/TicketDigests.h"

namespace DorvexMobile {

namespace {

// An index built from a generation this database's side file cannot lead to the current one (the
// database was created anew, or the files came from another one) would be brought up to date
// entry by entry, every ticket read and compared: a new file is built faster than that.
bool BuiltFromAnotherDatabase(dvx::SQLite& database, dvx::SQLite& side) {
    const std::int64_t built = IndexedGenerationOf(side);
    const std::int64_t current = ReadImportGeneration(database);
    if (built < 0 || current < 0 || built == current) return false;
    std::vector<ChangedTicket> changed;
    return !LoadImportDelta(side, built, current, changed);
}

}  // namespace

bool RefreshSideFile(const dvx::String& databasePath, dvx::String& error) {
    // The download left its pages in the write-ahead log; they go into the database first, so
    // that the rebuild below reads them from there.
    CheckpointLog(databasePath);
    dvx::SQLite database;
    dvx::SQLite side;
    if (!database.Open(databasePath)) return error = u"The database could not be opened.", false;
    if (!OpenSideFile(databasePath, side)) return error = u"The search index could not be opened.", false;
    SeenMarks marks;
    if (!marks.Load(database, side)) return error = u"The seen marks could not be read.", false;
    if (!AttachSearchFile(databasePath, side, error)) return false;
    if (BuiltFromAnotherDatabase(database, side) && !RecreateSearchFile(databasePath, side, error)) return false;
    // An index built from nothing is written into its file once.
    DirectFirstWrite direct(side, "search", IsNearlyEmptyFile(side, "search"));
    return EnsureSearchIndex(database, side, nullptr, nullptr, error);
}

SideFileRefresher::~SideFileRefresher() {
    std::unique_lock lock(mutex_);
    again_ = false;
    idle_.wait(lock, [this] { return !running_; });
    lock.unlock();
    if (thread_.joinable()) thread_.join();
}

void SideFileRefresher::Start(const dvx::String& databasePath) {
    std::lock_guard lock(mutex_);
    path_ = databasePath;
    if (running_) {
        again_ = true;
        return;
    }
    if (thread_.joinable()) thread_.join();
    running_ = true;
    thread_ = std::thread([this] { Work(); });
}

void SideFileRefresher::Work() {
    for (;;) {
        dvx::String path;
        {
            std::lock_guard lock(mutex_);
            path = path_;
            again_ = false;
        }
        // A failure here is not the user's loss: the next search finds the index stale and
        // rebuilds it in front of the user, with its error shown there.
        dvx::String error;
        RefreshSideFile(path, error);
        std::lock_guard lock(mutex_);
        if (!again_) {
            running_ = false;
            idle_.notify_all();
            return;
        }
    }
}

bool SideFileRefresher::IsRunning() const {
    std::lock_guard lock(mutex_);
    return running_;
}

bool SideFileRefresher::WaitUntilIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, timeout, [this] { return !running_; });
}

}  // namespace DorvexMobile
