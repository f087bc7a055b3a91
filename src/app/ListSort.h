#pragma once
#include <cstdint>

#include "core/TicketListRecords.h"

namespace DorvexMobile {

// The order the ticket list was left in, as the window starts with it.
struct ListSort {
    std::uint32_t column;   // a SortColumnId; a stored value outside the eight is last activity
    const char16_t* label;  // the "Sort" button's caption
};

ListSort StoredListSort();

}  // namespace DorvexMobile
