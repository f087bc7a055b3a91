/*
 * Wraps one ticket database connection together with the path it was opened at, and hands opening,
 * creation and reindexing to the database lifecycle functions.
 */
#include "app/TicketDatabase.h"

#include "store/DatabaseLifecycle.h"
#include "store/SQLiteTickets.h"

namespace DorvexMobile {

TicketDatabase::TicketDatabase() : connection_(std::make_unique<SQLiteTickets>()) {}
TicketDatabase::~TicketDatabase() = default;

bool TicketDatabase::OpenConfigured(dvx::Host& host) {
    if (!DorvexMobile::OpenConfigured(*connection_, host)) return false;
    // The path is read back only after the open succeeded, and a failed read does not turn the
    // open into a failure.
    ReadConfiguredPath(path_);
    return true;
}

bool TicketDatabase::Open(const dvx::String& path) {
    // Recorded before the open, so Path() names the attempted file even when the open fails.
    path_ = path;
    return connection_->Open(path);
}

EnsureOutcome TicketDatabase::Ensure(dvx::Host& host, DatabaseResetListener* listener) {
    const EnsureOutcome outcome = EnsureDatabase(*connection_, host, listener);
    // Any other outcome leaves the previously recorded path in place.
    if (outcome == EnsureOutcome::Ready) ReadConfiguredPath(path_);
    return outcome;
}

bool CreateDatabaseAt(const dvx::String& path, dvx::Host& host, DatabaseResetListener* listener) {
    return CreateDatabase(path, host, listener);
}

bool ReindexDatabase(dvx::Host& host) { return ReindexAndReport(host); }

}  // namespace DorvexMobile
