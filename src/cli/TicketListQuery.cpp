/*
 * Builds the ticket list's SQL text from a selection in three parts. The tree's department and
 * status become one condition, the view bits become an owner condition, and the sort key becomes
 * an ORDER BY. When both conditions are present they are joined with AND, and the owner condition
 * is put in parentheses.
 */
#include "cli/TicketListQuery.h"

namespace dvx::cli {

const char16_t* SortColumnName(std::uint32_t sortColumn) {
    static const char16_t* const kColumns[] = {u"dateline", u"fullname", u"departmentid", u"ticketstatusid",
                                               u"priorityid", u"duetime", u"lastactivity", u"lastreplier"};
    // Keys 0 to 7 index the table directly; any larger key falls back to lastactivity, so key 9
    // sorts the same as key 6.
    return sortColumn < 8 ? kColumns[sortColumn] : u"lastactivity";
}

String TicketListQueryText(const TicketListSelection& selection, std::int32_t staffId) {
    String query;
    query.Format(u"SELECT * FROM %s", u"tickets");
    bool treeCondition = false;
    if (selection.department != -1) {
        String where;
        if (selection.status == -1) {
            where.Format(u" WHERE %s='%d'", u"departmentid", selection.department);
        } else {
            where.Format(u" WHERE %s='%d' AND %s='%d'", u"departmentid", selection.department, u"ticketstatusid",
                         selection.status);
        }
        query.Append(where);
        treeCondition = true;
    }

    // Only the three low bits count. With all three set or none set, no owner condition is added,
    // so the query lists every owner.
    const std::uint32_t views = selection.viewBits & 7u;
    if (views != 7u && views != 0u) {
        const char16_t* const owner = u"ownerstaffid";
        String condition;
        switch (views) {
            // Bit 1 means owned by someone other than staffId, bit 2 means unowned ('0'), and bit
            // 4 means owned by staffId. For example, 3 gives unowned or owned by another, and 5
            // gives any owner.
            case 3: condition.Format(u"%s='0' OR (%s!='0' AND %s!='%d')", owner, owner, owner, staffId); break;
            case 1: condition.Format(u"%s!='0' AND %s!='%d'", owner, owner, staffId); break;
            case 5: condition.Format(u"%s!='0'", owner); break;
            case 6: condition.Format(u"%s='0' OR %s='%d'", owner, owner, staffId); break;
            case 4: condition.Format(u"%s='%d'", owner, staffId); break;
            case 2: condition.Format(u"%s='0'", owner); break;
        }
        // The parentheses keep an OR inside the owner condition from escaping the department's
        // AND. For example, department 2 with views 6 gives WHERE departmentid='2' AND
        // (ownerstaffid='0' OR ownerstaffid='<staffId>').
        if (treeCondition) {
            query.Append(u" AND (");
            query.Append(condition);
            query.Append(u")");
        } else {
            query.Append(u" WHERE ");
            query.Append(condition);
        }
    }

    String order;
    order.Format(u" ORDER BY %s %s", SortColumnName(selection.sortColumn), selection.descending ? u"DESC" : u"ASC");
    query.Append(order);
    return query;
}

}  // namespace dvx::cli
