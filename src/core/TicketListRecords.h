#pragma once
#include <cstdint>

#include "core/Settings.h"

// What the ticket list is made of, for every layer: which tickets it shows (tree selection and
// view bits) and in which order.
namespace DorvexMobile {

// View bits of v_o.
enum ViewBits : std::uint32_t {
    kViewAssigned = 1,
    kViewUnassigned = 2,
    kViewMine = 4,
    kViewAll = 7,
};

// The eight sort columns of the ticket list (s_o).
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

// Directions of s_t.
enum SortDirection : std::uint32_t {
    kSortAscending = 0,
    kSortDescending = 1,
};

// What the list query depends on.
struct ListQueryInputs {
    dvx::Settings::TreeSelection filter;
    std::uint32_t sortColumn = kSortLastActivity;
    std::uint32_t sortDirection = kSortAscending;
    std::uint32_t viewBits = kViewAll;
    std::int32_t staffId = -1;  // the logged-in staff member; needed unless every view is on
};

}  // namespace DorvexMobile
