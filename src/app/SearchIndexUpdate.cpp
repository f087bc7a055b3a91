/*
 * Refreshes the data derived from the ticket database, either at once on the caller's thread or
 * through the SideFileRefresher that each updater owns for its whole life.
 */
#include "app/SearchIndexUpdate.h"

#include "app/DatabaseLocation.h"
#include "sync/SideFileRefresh.h"

namespace DorvexMobile {

bool UpdateSearchIndex(const dvx::String& databasePath, dvx::String& error) {
    return RefreshSideFile(databasePath, error);
}

SearchIndexUpdater::SearchIndexUpdater() : refresher_(std::make_unique<SideFileRefresher>()) {}

SearchIndexUpdater::~SearchIndexUpdater() = default;

void SearchIndexUpdater::Start() {
    dvx::String path;
    // Both checks must pass. Without a readable location, or without a file at it, the refresher
    // is not started.
    if (ReadDatabaseLocation(path) && DatabaseIsAt(path)) refresher_->Start(path);
}

bool SearchIndexUpdater::WaitUntilIdle(std::chrono::milliseconds timeout) { return refresher_->WaitUntilIdle(timeout); }

}  // namespace DorvexMobile
