#include "store/TicketListQuery.h"

#include <algorithm>
#include <iterator>

#include "core/CaseFold.h"

namespace DorvexMobile {
namespace {

constexpr SortKey kSortKeys[] = {
    {kSortCreationDate, u"dateline", u"Creation Date"},
    {kSortCreatorName, u"fullname", u"Creator Name"},
    {kSortDepartment, u"departmentid", u"Department"},
    {kSortStatus, u"ticketstatusid", u"Status"},
    {kSortPriority, u"priorityid", u"Priority"},
    {kSortDueDate, u"duetime", u"Due Date"},
    {kSortLastActivity, u"lastactivity", u"Last Activity"},
    {kSortLastReplier, u"lastreplier", u"Last Replier"},
};

constexpr const char16_t* kOwner = u"ownerstaffid";

int CompareNumbers(std::int32_t a, std::int32_t b) {
    const auto ua = static_cast<std::uint32_t>(a), ub = static_cast<std::uint32_t>(b);
    return ua < ub ? -1 : ua > ub ? 1 : 0;
}

int CompareNames(const dvx::String& a, const dvx::String& b) {
    if (const int folded = dvx::CompareIgnoringCase(a.View(), b.View())) return folded;
    // Names that differ only in case still get one fixed order.
    const int exact = a.View().compare(b.View());
    return exact < 0 ? -1 : exact > 0 ? 1 : 0;
}

// The owner condition of a view combination other than none or all, without a leading blank.
dvx::String OwnerCondition(std::uint32_t views, std::int32_t staffId) {
    const bool assigned = views & kViewAssigned, unassigned = views & kViewUnassigned, mine = views & kViewMine;
    dvx::String condition;
    if (assigned && unassigned) condition.Format(u"%s='0' OR (%s!='0' AND %s!='%d')", kOwner, kOwner, kOwner, staffId);
    else if (assigned && mine) condition.Format(u"%s!='0'", kOwner);
    else if (assigned) condition.Format(u"%s!='0' AND %s!='%d'", kOwner, kOwner, staffId);
    else if (unassigned && mine) condition.Format(u"%s='0' OR %s='%d'", kOwner, kOwner, staffId);
    else if (mine) condition.Format(u"%s='%d'", kOwner, staffId);
    else condition.Format(u"%s='0'", kOwner);
    return condition;
}

}  // namespace

const SortKey& SortKeyOf(std::uint32_t column) {
    return column < std::size(kSortKeys) ? kSortKeys[column] : kSortKeys[kSortLastActivity];
}


ListQueryInputs StoredListQueryInputs() {
    ListQueryInputs in;
    in.filter = dvx::Settings::ReadTreeSelection();
    in.sortColumn = dvx::Settings::ReadSortColumn();
    in.sortDirection = dvx::Settings::ReadSortDirection();
    in.viewBits = dvx::Settings::ReadViewBits();
    return in;
}

dvx::String BuildTicketListQuery(const ListQueryInputs& in) {
    dvx::String sql;
    sql.Format(u"SELECT * FROM %s", u"tickets");

    bool treeCondition = false;
    if (in.filter.department != -1) {
        dvx::String part;
        if (in.filter.status == -1) part.Format(u" WHERE %s='%d'", u"departmentid", in.filter.department);
        else
            part.Format(u" WHERE %s='%d' AND %s='%d'", u"departmentid", in.filter.department, u"ticketstatusid",
                        in.filter.status);
        sql.Append(part);
        treeCondition = true;
    }

    const std::uint32_t views = in.viewBits & kViewAll;
    if (views != kViewAll && views != 0) {
        // Parenthesised after a tree condition, so that an OR cannot escape it.
        sql.Append(treeCondition ? u" AND (" : u" WHERE ");
        sql.Append(OwnerCondition(views, in.staffId));
        if (treeCondition) sql.Append(u")");
    }

    dvx::String order;
    order.Format(u" ORDER BY %s %s", SortKeyOf(in.sortColumn).orderBy,
                 in.sortDirection == kSortDescending ? u"DESC" : u"ASC");
    sql.Append(order);
    return sql;
}

int CompareListedTickets(const TicketRecord& a, const TicketRecord& b, std::uint32_t column,
                         std::uint32_t direction) {
    int order = 0;
    switch (column) {
        case kSortCreationDate: order = CompareNumbers(a.dateline, b.dateline); break;
        case kSortCreatorName: order = CompareNames(a.fullname, b.fullname); break;
        case kSortDepartment: order = CompareNumbers(a.departmentid, b.departmentid); break;
        case kSortStatus: order = CompareNumbers(a.ticketstatusid, b.ticketstatusid); break;
        case kSortPriority: order = CompareNumbers(a.priorityid, b.priorityid); break;
        case kSortDueDate: order = CompareNumbers(a.duetime, b.duetime); break;
        case kSortLastReplier: order = CompareNames(a.lastreplier, b.lastreplier); break;
        case kSortLastActivity:
        default: order = CompareNumbers(a.lastactivity, b.lastactivity); break;
    }
    return direction == kSortDescending ? -order : order;
}

void SortListedTickets(std::vector<TicketRecord>& rows, std::uint32_t storedColumn, std::uint32_t direction) {
    const std::uint32_t column = SortKeyOf(storedColumn).column;
    std::stable_sort(rows.begin(), rows.end(), [&](const TicketRecord& a, const TicketRecord& b) {
        return CompareListedTickets(a, b, column, direction) < 0;
    });
}

bool SortsByName(std::uint32_t storedColumn) {
    const std::uint32_t column = SortKeyOf(storedColumn).column;
    return column == kSortCreatorName || column == kSortLastReplier;
}

}  // namespace DorvexMobile
