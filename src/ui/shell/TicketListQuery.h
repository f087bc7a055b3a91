#pragma once
#include <cstdint>

#include "core/String.h"
#include "core/Settings.h"

namespace DorvexMobile {

// View bits of v_o.
enum ViewBits : std::uint32_t {
    kViewAssigned = 1,
    kViewUnassigned = 2,
    kViewMine = 4,
    kViewAll = 7,
};

// The eight sort columns of the ticket list.
enum SortColumnId : std::uint32_t {
    kSortCreationDate = 0,
    kSortCreatorName = 1,
    kSortDepartment = 2,
    kSortStatus = 3,
    kSortPriority = 4,
    kSortDueDate = 5,
    kSortLastActivity = 6,
    kSortLastReplier = 7,
};

struct SortKey {
    std::uint32_t column;
    const char16_t* orderBy;
    int command;
    const char16_t* label;
};

// The sort key of a column; any value outside 0 to 7 is last activity.
const SortKey& SortKeyOf(std::uint32_t column);
// The column a sort command selects; a command that is none of them selects last activity.
std::uint32_t SortColumnOfCommand(int command);

// What the list query depends on.
struct ListQueryInputs {
    dvx::Settings::TreeSelection filter;
    std::uint32_t sortColumn = kSortLastActivity;
    std::uint32_t sortDirection = 0;
    std::uint32_t viewBits = kViewAll;
    std::int32_t staffId = -1;
};

// The SELECT that lists the tickets for a tree selection, view bits and sort order. No view bit
// set lists like all three: a list that shows nothing, or a query the database rejects, would
// only look broken.
dvx::String BuildTicketListQuery(const ListQueryInputs& inputs);

}  // namespace DorvexMobile
