#include "shell/TicketListItemData.h"

#include <QString>
#include <algorithm>

#include "store/TicketListQuery.h"
#include "widgets/Text.h"
#include "store/TicketRecord.h"

namespace DorvexMobile {

void TicketListItemData::Fill(const TicketRecord& t, bool markedForDeletion) {
    subject = t.subject;
    fullname = t.fullname;
    lastreplier = t.lastreplier;
    ticketid = t.ticketid;
    departmentid = t.departmentid;
    ticketstatusid = t.ticketstatusid;
    priorityid = t.priorityid;
    dateline = t.dateline;
    lastactivity = t.lastactivity;
    duetime = t.duetime;
    flags = markedForDeletion ? std::uint32_t{kRowMarkedForDeletion} : t.wantatt ? std::uint32_t{kRowWantsAttachments} : 0u;
}

namespace {

int CompareNumbers(std::int32_t a, std::int32_t b) {
    const auto ua = static_cast<std::uint32_t>(a), ub = static_cast<std::uint32_t>(b);
    return ua < ub ? -1 : ua > ub ? 1 : 0;
}

int CompareTexts(const dvx::String& a, const dvx::String& b) {
    const int folded = ToQString(a).compare(ToQString(b), Qt::CaseInsensitive);
    if (folded != 0) return folded < 0 ? -1 : 1;
    // Names that differ only in case still get one fixed order.
    const int exact = a.View().compare(b.View());
    return exact < 0 ? -1 : exact > 0 ? 1 : 0;
}

}  // namespace

int CompareTicketRows(const TicketListItemData* a, const TicketListItemData* b, std::uint32_t column,
                      std::uint32_t direction) {
    if (!a || !b) return 0;
    int order = 0;
    switch (column) {
        case kSortCreationDate: order = CompareNumbers(a->dateline, b->dateline); break;
        case kSortCreatorName: order = CompareTexts(a->fullname, b->fullname); break;
        case kSortDepartment: order = CompareNumbers(a->departmentid, b->departmentid); break;
        case kSortStatus: order = CompareNumbers(a->ticketstatusid, b->ticketstatusid); break;
        case kSortPriority: order = CompareNumbers(a->priorityid, b->priorityid); break;
        case kSortDueDate: order = CompareNumbers(a->duetime, b->duetime); break;
        case kSortLastReplier: order = CompareTexts(a->lastreplier, b->lastreplier); break;
        case kSortLastActivity:
        default: order = CompareNumbers(a->lastactivity, b->lastactivity); break;
    }
    return direction == 1 ? -order : order;
}

bool TicketRowBefore(const dvx::ListItem& a, const dvx::ListItem& b, std::uint32_t column, std::uint32_t direction) {
    return CompareTicketRows(dynamic_cast<const TicketListItemData*>(a.ownedData.get()),
                             dynamic_cast<const TicketListItemData*>(b.ownedData.get()), column, direction) < 0;
}

void SortTicketRows(std::vector<dvx::ListItem>& rows, std::uint32_t storedColumn, std::uint32_t direction) {
    const std::uint32_t column = SortKeyOf(storedColumn).column;
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const dvx::ListItem& a, const dvx::ListItem& b) { return TicketRowBefore(a, b, column, direction); });
}

}  // namespace DorvexMobile
