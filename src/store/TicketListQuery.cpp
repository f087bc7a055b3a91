/*
 * Builds the SQL text for the ticket list. A department in the tree selection, and a status with
 * it, become a WHERE. View bits become a condition on ownerstaffid, and the sort column and
 * direction become an ORDER BY taken from kSortKeys. StoredListQueryInputs fills everything from
 * the settings except staffId.
 */
#include "store/TicketListQuery.h"

#include <iterator>

namespace DorvexMobile {
namespace {

// SortKeyOf indexes this table by column value, so each entry must sit at the position of its
// column constant.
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

// The owner condition of a view combination other than none or all, without a leading blank.
dvx::String OwnerCondition(std::uint32_t views, std::int32_t staffId) {
    // Example with staffId 7 and only the assigned bit: "ownerstaffid!='0' AND ownerstaffid!='7'",
    // meaning tickets owned by others. Assigned with unassigned means unowned or owned by others;
    // assigned with mine means owned by anyone.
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
    // Any column past the table falls back to the last-activity entry; for example, column 12
    // sorts by lastactivity.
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
    // A department of -1 means no tree filter, and the status is then ignored.
    if (in.filter.department != -1) {
        dvx::String part;
        if (in.filter.status == -1) part.Format(u" WHERE %s='%d'", u"departmentid", in.filter.department);
        else
            part.Format(u" WHERE %s='%d' AND %s='%d'", u"departmentid", in.filter.department, u"ticketstatusid",
                        in.filter.status);
        sql.Append(part);
        treeCondition = true;
    }

    // Masking drops unknown bits; when all three bits or none remain, no owner condition is added.
    const std::uint32_t views = in.viewBits & kViewAll;
    if (views != kViewAll && views != 0) {
        // Parenthesised after a tree condition, so that an OR cannot escape it.
        sql.Append(treeCondition ? u" AND (" : u" WHERE ");
        sql.Append(OwnerCondition(views, in.staffId));
        if (treeCondition) sql.Append(u")");
    }

    dvx::String order;
    // Any direction other than kSortDescending sorts ascending.
    order.Format(u" ORDER BY %s %s", SortKeyOf(in.sortColumn).orderBy,
                 in.sortDirection == kSortDescending ? u"DESC" : u"ASC");
    sql.Append(order);
    return sql;
}

}  // namespace DorvexMobile
