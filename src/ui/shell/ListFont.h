#pragma once
#include "widgets/ListView.h"

namespace DorvexMobile {

// The ticket list's look: the list defaults, a one-pixel line gap, the user's display font
// (face, size, bold, italic from the settings, the system font where they are missing) and rows
// two text lines high.
dvx::ListViewParams TicketListParams();

}  // namespace DorvexMobile
