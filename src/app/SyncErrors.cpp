/*
 * Turns a finished synchronisation's error list into a yes-or-no question and, on Yes, into the
 * front end's list window, with its own error box for each way that window can fail.
 */
#include "app/SyncErrors.h"

#include "core/Host.h"

namespace DorvexMobile {

void OfferSyncErrors(dvx::Host& host, const SyncReport& report, const ShowErrorList& showErrorList) {
    // An empty list asks nothing.
    if (report.errorList.empty()) return;
    if (host.ShowMessage(u"Alert",
                         u"One or more synchronization operations were unsuccessful. Would you like to view a list "
                         u"of the errors now?",
                         dvx::MessageButtons::YesNo, dvx::MessageIcon::Exclamation) != dvx::MessageAnswer::Yes)
        return;
    // An empty callback counts as a window that could not be created, so the user still hears why
    // no list appears.
    switch (showErrorList ? showErrorList(report.errorList) : ErrorListShown::WindowFailed) {
        case ErrorListShown::Shown: break;
        case ErrorListShown::WindowFailed: dvx::ShowError(host, u"Failed to create error list window!"); break;
        case ErrorListShown::FillFailed:
            dvx::ShowError(host, u"An internal error occurred while preparing the error list!");
            break;
    }
}

}  // namespace DorvexMobile
