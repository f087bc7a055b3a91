#pragma once
#include "widgets/ListView.h"

namespace DorvexMobile {

// The ticket list's look: the display font's (DisplayFontParams) with the list's control id.
dvx::ListViewParams TicketListParams();

}  // namespace DorvexMobile
