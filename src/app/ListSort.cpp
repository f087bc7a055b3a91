/*
 * Builds the list's starting sort from the stored sort column, taking column and label from
 * SortKeyOf.
 */
#include "app/ListSort.h"

#include "core/Settings.h"
#include "store/TicketListQuery.h"

namespace DorvexMobile {

ListSort StoredListSort() {
    const SortKey& key = SortKeyOf(dvx::Settings::ReadSortColumn());
    return {key.column, key.label};
}

}  // namespace DorvexMobile
