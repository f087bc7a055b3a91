/*
 * Copies the push results' counts and lists into a report under their lock, then clears them so
 * the next synchronisation starts empty.
 */
#include "sync/SyncReport.h"

#include "exchange/PushResults.h"

namespace DorvexMobile {

SyncReport TakeSyncReport() {
    PushResultsLock results;
    SyncReport report;
    report.successes = results->successes;
    report.errors = results->errors;
    report.accepted = results->successList;
    report.errorList = results->errorList;
    report.removalFailed = results->removalFailed;
    report.held = results->held;
    results->Clear();
    return report;
}

}  // namespace DorvexMobile
