#pragma once
#include "core/String.h"
#include "sync/StageStart.h"

namespace DorvexMobile {

class XMLMgr;

// The ticket download, with the XMLMgr lock held: the fetch document, its request to endpoint
// and the import of the answer. False when the stage must end here: a failure was shown, or the
// download was canceled and OnCanceled sent.
bool DownloadTickets(const StageStart& start, XMLMgr& mgr, const dvx::String& endpoint);

}  // namespace DorvexMobile
