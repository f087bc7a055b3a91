/*
 * Builds the SQL that lists the tickets and maps sort columns and sort commands to their table
 * entries. The query is a SELECT on tickets. The tree selection's department, with its status when
 * one is set, narrows it first. The view bits then decide which owners it admits. An ORDER BY
 * taken from the sort-key table ends it.
 */
#include "shell/TicketListQuery.h"

namespace DorvexMobile {
namespace {

// Indexed by column: each entry's first field equals its position, which SortKeyOf relies on when
// it subscripts by column. SortColumnOfCommand scans the third fields for a match.
constexpr SortKey kSortKeys[] = {
    {kSortCreationDate, u"dateline", 40034, u"Creation Date"},
    {kSortCreatorName, u"fullname", 40027, u"Creator Name"},
    {kSortDepartment, u"departmentid", 40029, u"Department"},
    {kSortStatus, u"ticketstatusid", 40032, u"Status"},
    {kSortPriority, u"priorityid", 40050, u"Priority"},
    {kSortDueDate, u"duetime", 40025, u"Due Date"},
    {kSortLastActivity, u"lastactivity", 40036, u"Last Activity"},
    {kSortLastReplier, u"lastreplier", 40092, u"Last Replier"},
};

constexpr const char16_t* kOwner = u"ownerstaffid";

}  // namespace

const SortKey& SortKeyOf(std::uint32_t column) {
    return column < std::size(kSortKeys) ? kSortKeys[column] : kSortKeys[kSortLastActivity];
}

std::uint32_t SortColumnOfCommand(int command) {
    for (const SortKey& key : kSortKeys)
        if (key.command == command) return key.column;
    return kSortLastActivity;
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

    // Bits outside kViewAll are dropped. With all three bits set, or none, no owner condition is
    // added, so every ticket in the tree selection is listed.
    const std::uint32_t views = in.viewBits & kViewAll;
    if (views != kViewAll && views != 0) {
        // Example with staffId 5: assigned and mine (views 5) gives "ownerstaffid!='0'", which
        // covers every assigned ticket, your own included. Assigned alone (1) adds "AND
        // ownerstaffid!='5'". Unassigned alone (2) falls through to the final else:
        // "ownerstaffid='0'".
        const bool a = views & kViewAssigned, u = views & kViewUnassigned, m = views & kViewMine;
        const char16_t* p = u"";
        dvx::String owner;
        const std::int32_t id = in.staffId;
        if (a && u) owner.Format(u" %s%s='0' OR (%s!='0' AND %s!='%d')", p, kOwner, kOwner, kOwner, id);
        else if (a && m) owner.Format(u" %s%s!='0'", p, kOwner);
        else if (a) owner.Format(u" %s%s!='0' AND %s!='%d'", p, kOwner, kOwner, id);
        else if (u && m) owner.Format(u" %s%s='0' OR %s='%d'", p, kOwner, kOwner, id);
        else if (m) owner.Format(u" %s%s='%d'", p, kOwner, id);
        else owner.Format(u" %s%s='0'", p, kOwner);
        if (treeCondition) {
            // Parenthesised, so that an OR cannot escape the tree condition.
            sql.Append(u" AND (");
            // Every owner text starts with a space. substr(1) drops it so the condition sits right
            // after the parenthesis, while the WHERE branch keeps the space.
            sql.Append(owner.View().substr(1));
            sql.Append(u")");
        } else {
            sql.Append(u" WHERE");
            sql.Append(owner);
        }
    }

    dvx::String order;
    // A sortDirection of 1 sorts descending and any other value ascending. A sortColumn outside 0
    // to 7 orders by lastactivity through SortKeyOf.
    order.Format(u" ORDER BY %s %s", SortKeyOf(in.sortColumn).orderBy, in.sortDirection == 1 ? u"DESC" : u"ASC");
    sql.Append(order);
    return sql;
}

}  // namespace DorvexMobile
