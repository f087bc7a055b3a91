#include "sync/SyncReport.h"

namespace DorvexMobile {
namespace {

SyncReport TakeLocked(PushResults& results) {
    SyncReport report;
    report.successes = results.successes;
    report.errors = results.errors;
    report.accepted = results.successList;
    report.errorList = results.errorList;
    report.removalFailed = results.removalFailed;
    report.held = results.held;
    results.Clear();
    return report;
}

}  // namespace

SyncReport TakeSyncReport() {
    PushResultsLock results;
    return TakeLocked(*results);
}

SyncReport EndSynchronization(dvx::Host& host, const ShowErrorList& showErrorList) {
    PushResultsLock results;
    if (!results->errorList.empty() &&
        host.ShowMessage(u"Alert",
                         u"One or more synchronization operations were unsuccessful. Would you like to view a list "
                         u"of the errors now?",
                         dvx::MessageButtons::YesNo, dvx::MessageIcon::Exclamation) == dvx::MessageAnswer::Yes) {
        switch (showErrorList ? showErrorList(results->errorList) : ErrorListShown::WindowFailed) {
            case ErrorListShown::Shown: break;
            case ErrorListShown::WindowFailed: dvx::ShowError(host, u"Failed to create error list window!"); break;
            case ErrorListShown::FillFailed:
                dvx::ShowError(host, u"An internal error occurred while preparing the error list!");
                break;
        }
    }
    return TakeLocked(*results);
}

}  // namespace DorvexMobile
