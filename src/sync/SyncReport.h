#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "core/Host.h"
#include "exchange/PushResults.h"

namespace DorvexMobile {

// What one synchronisation's upload left: the server's counts, the accepted changes and the
// error list (rejected changes and file problems).
struct SyncReport {
    std::int32_t successes = 0;
    std::int32_t errors = 0;
    std::vector<tagPUSHSUCCESS> accepted;
    std::vector<tagSYNCERROR> errorList;
    // Accepted changes that stayed queued because they could not be removed.
    bool removalFailed = false;
    // Changes kept queued unsent: an interrupted upload may have delivered them (forwards).
    std::vector<tagHELDCHANGE> held;
};

// Copies the verdicts and empties them, under the PushResults lock.
SyncReport TakeSyncReport();

// How a front end's error list came out.
enum class ErrorListShown { Shown, WindowFailed, FillFailed };
using ShowErrorList = std::function<ErrorListShown(const std::vector<tagSYNCERROR>&)>;

// The end of a finished synchronisation, on the front end's thread: with errors, asks whether to
// view them and shows the list on Yes; then empties the verdicts. The PushResults lock is held
// throughout, so the next synchronisation cannot clear the lists meanwhile. Returns what was
// there.
SyncReport EndSynchronization(dvx::Host& host, const ShowErrorList& showErrorList);

}  // namespace DorvexMobile
