#pragma once
#include <chrono>
#include <memory>

#include "core/String.h"

namespace DorvexMobile {

class SideFileRefresher;

// After a download: the data derived from the database follows it (the search index, and the
// new-activity marks' first baseline), so that the next search does not wait for a rebuild.

// Brings them up to date for the database at databasePath on the calling thread. False, with error
// set, when that failed; the next search then rebuilds the index in front of the user.
bool UpdateSearchIndex(const dvx::String& databasePath, dvx::String& error);

// The same for the configured database on a thread of its own, so that a synchronisation ends as
// soon as its download has. One asked for while one runs runs again after it, for the latest download.
class SearchIndexUpdater {
public:
    SearchIndexUpdater();
    SearchIndexUpdater(const SearchIndexUpdater&) = delete;
    SearchIndexUpdater& operator=(const SearchIndexUpdater&) = delete;
    // Waits for a running update.
    ~SearchIndexUpdater();

    // Nothing happens when no database is configured or none is there.
    void Start();
    // False on timeout.
    bool WaitUntilIdle(std::chrono::milliseconds timeout);

private:
    std::unique_ptr<SideFileRefresher> refresher_;
};

}  // namespace DorvexMobile
