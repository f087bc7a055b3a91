#pragma once
#include "core/String.h"

namespace DorvexMobile {

// A display id or file name from the server is used in a path only when it is one plain path
// component: not empty, not "." or "..", no "/" and no NUL.
bool IsPlainPathComponent(const dvx::String& name);

// The ticket's attachment folder: the "attpath" setting (the data folder when absent), the
// display id and a "/". With create set, makes the last level when it is missing. False when the
// display id is not a plain path component or the folder cannot be made.
bool TicketAttachmentFolder(const dvx::String& displayid, bool create, dvx::String& folder);

// Removes the files of a ticket's attachment folder, then the folder itself when it held any.
bool RemoveTicketAttachmentFolder(const dvx::String& displayid);

}  // namespace DorvexMobile
