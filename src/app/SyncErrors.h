#pragma once
#include <functional>
#include <vector>

#include "core/SyncRecords.h"

namespace dvx {
class Host;
}

namespace DorvexMobile {

// How a front end's error list came out.
enum class ErrorListShown { Shown, WindowFailed, FillFailed };
using ShowErrorList = std::function<ErrorListShown(const std::vector<tagSYNCERROR>&)>;

// The end of a completed synchronisation, on the front end's thread, from the report the engine
// handed over: with errors, asks whether to view them and shows the list on Yes. Works on the
// copy alone, so the question may stay open as long as the user likes.
void OfferSyncErrors(dvx::Host& host, const SyncReport& report, const ShowErrorList& showErrorList);

}  // namespace DorvexMobile
