#include "sync/SideFileRefresh.h"

#include "store/LogCheckpoint.h"
#include "store/SQLite.h"
#include "store/SearchIndex.h"
#include "store/SeenMarks.h"
#include "store/SideFile.h"

namespace DorvexMobile {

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
