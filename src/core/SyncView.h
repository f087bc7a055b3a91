#pragma once
#include <cstdint>

#include "core/String.h"
#include "core/SyncRecords.h"

namespace DorvexMobile {

// What a front end shows of a running synchronisation. The engine decides every text and
// percentage; a view only draws them. Called on the stage threads unless stated otherwise.
class SyncView {
public:
    virtual ~SyncView() = default;

    // A new status line; called only when the text differs from the one shown.
    virtual void ShowStatus(const dvx::String& text) = 0;
    // The bar's percentage ("%d%%"); may exceed 100 during a download.
    virtual void ShowPercent(std::int64_t percent) = 0;
    // A request failed with this message, shown whole; its box (already shown) cuts it. A view
    // with room for one line of cause uses it.
    virtual void ShowRequestFailure(const dvx::String& /*message*/) {}
    // A cancelled stage: the bar shows 0 and no text.
    virtual void ClearPercent() = 0;
    // The synchronisation is over, however it ended: hide the progress and enable the main window.
    virtual void RestoreMainWindow() = 0;
    // After the last stage, with what the upload left, already taken from the engine: the end of
    // the synchronisation (the error-list question) works on this copy and holds no engine lock.
    // Returns only when it has been handled; a front end with its own event loop marshals this
    // to its thread and waits.
    virtual void EndSynchronization(const SyncReport& report) = 0;
    // After EndSynchronization: refill the ticket list.
    virtual void ReloadTicketList() = 0;
};

}  // namespace DorvexMobile
