#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/String.h"

namespace DorvexMobile {

// After a download: the download's pages are copied from the write-ahead log into the database,
// and the data derived from the database follows it: the search index (in its own file) is
// rebuilt when the download changed the import generation, and the seen marks (in the side file)
// get their baseline the first time. Staleness is decided by the generation, so a refresh after a
// synchronisation that changed nothing costs one read. False, with error set, when it failed;
// the next search rebuilds the index then.
bool RefreshSideFile(const dvx::String& databasePath, dvx::String& error);

// The same on a thread of its own, so that a synchronisation ends as soon as its download has.
// A refresh asked for while one runs runs again after it, for the latest download.
class SideFileRefresher {
public:
    SideFileRefresher() = default;
    SideFileRefresher(const SideFileRefresher&) = delete;
    SideFileRefresher& operator=(const SideFileRefresher&) = delete;
    // Waits for a running refresh.
    ~SideFileRefresher();

    void Start(const dvx::String& databasePath);
    bool IsRunning() const;
    // False on timeout.
    bool WaitUntilIdle(std::chrono::milliseconds timeout);

private:
    void Work();

    mutable std::mutex mutex_;
    std::condition_variable idle_;
    std::thread thread_;
    bool running_ = false;
    bool again_ = false;
    dvx::String path_;
};

}  // namespace DorvexMobile
