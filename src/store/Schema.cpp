/*
 * Describes the tables of the ticket database as static TableInfo entries. Each entry holds a
 * name, a key column, a CREATE TABLE template with %s slots, its column names and an optional
 * composite key. CreateStatement fills the slots in order: the table name first, then each column,
 * then the composite key columns. CreateTables runs one statement per table on a connection.
 * FindTable and TableOf look a table up by its position in kTables, and ColumnPosition looks a
 * column up by name.
 */
#include "store/Schema.h"

#include <array>

#include "store/SQLite.h"

namespace DorvexMobile {
namespace {

// The order matters: the nth name fills the (n+1)th %s of the tickets template, so reordering
// names changes which column gets which type.
constexpr const char16_t* kTicketsColumns[] = {
    u"ticketid",        u"ticketdisplayid", u"isnew",           u"departmentid",       u"ticketstatusid",
    u"priorityid",      u"emailqueueid",    u"userid",          u"ownerstaffid",       u"fullname",
    u"email",           u"lastreplier",     u"subject",         u"dateline",           u"displaydate",
    u"lastactivity",    u"laststaffreplytime", u"slaplanid",    u"ticketslaplanid",    u"duetime",
    u"totalreplies",    u"ipaddress",       u"flagtype",        u"hasnotes",           u"hasattachments",
    u"isemailed",       u"edited",          u"editedbystaffid", u"editeddateline",     u"creator",
    u"hasdraft",        u"hasbilling",      u"isphonecall",     u"isescalated",        u"phoneno",
    u"wantatt"};
// Ties the length of this list to kTicketColumnCount at compile time, so adding or removing a
// column without updating the count fails to build.
static_assert(std::size(kTicketsColumns) == kTicketColumnCount);

constexpr const char16_t* kTicketPostsColumns[] = {
    u"ticketid", u"ticketpostid", u"dateline", u"displaydate",     u"fullname",       u"email",     u"hasattachments",
    u"edited",   u"editedbystaffid", u"editeddateline", u"creator", u"isemailed", u"staffid", u"contents"};
constexpr const char16_t* kNotesColumns[] = {u"ticketid", u"ticketnoteid", u"dateline", u"fullname", u"contents", u"type"};
constexpr const char16_t* kBillingColumns[] = {u"ticketid",  u"timetrackid",  u"dateline", u"creatorname",
                                               u"timespent", u"timebillable", u"notes"};
constexpr const char16_t* kRepliesColumns[] = {u"ticketid", u"contents", u"filename", u"hw_filename"};
constexpr const char16_t* kNewNotesColumns[] = {u"ticketid", u"contents", u"type"};
constexpr const char16_t* kBillableColumns[] = {u"ticketid",  u"billingid",    u"workerid",
                                                u"timespent", u"timebillable", u"notes"};
constexpr const char16_t* kPropChangesColumns[] = {u"ticketid", u"data", u"type"};
constexpr const char16_t* kForwardColumns[] = {u"ticketid", u"fwdto", u"contents", u"quote"};
constexpr const char16_t* kDeletesColumns[] = {u"ticketid"};
// Composite key columns fill the slots after all regular columns, such as the two in "PRIMARY KEY
// (%s, %s)" of billable.
constexpr const char16_t* kBillableKey[] = {u"ticketid", u"billingid"};
constexpr const char16_t* kPropChangesKey[] = {u"ticketid", u"type"};

// A table's number is its index in this array, so reordering entries renumbers the tables for
// FindTable and TableOf.
const std::array<TableInfo, kTableCount> kTables = {{
    {u"tickets", u"ticketid",
     u"CREATE TABLE %s (%s int PRIMARY KEY,%s varchar,%s int(1),%s int,%s int,%s int,%s int,%s int,%s int,"
     u"%s varchar,%s varchar,%s varchar,%s varchar,%s int,%s varchar,%s int,%s int,%s int,%s int,%s int,%s int,"
     u"%s varchar,%s int,%s int(1),%s int(1),%s int(1),%s int(1),%s int,%s int,%s int,%s int(1),%s int(1),"
     u"%s int(1),%s int(1),%s varchar,%s int(1))",
     kTicketsColumns, {}},
    {u"ticketposts", u"ticketpostid",
     u"CREATE TABLE %s (%s int,%s int PRIMARY KEY,%s int,%s varchar,%s varchar,%s varchar,%s int(1),%s int(1),"
     u"%s int,%s int,%s int,%s int(1),%s int,%s mediumtext)",
     kTicketPostsColumns, {}},
    {u"notes", u"ticketnoteid", u"CREATE TABLE %s (%s int,%s int PRIMARY KEY,%s int,%s varchar,%s text,%s varchar)",
     kNotesColumns, {}},
    {u"billing", u"timetrackid", u"CREATE TABLE %s (%s int,%s int,%s int,%s varchar,%s int,%s int,%s text)",
     kBillingColumns, {}},
    {u"replies", u"ticketid", u"CREATE TABLE %s (%s int PRIMARY KEY,%s text,%s varchar,%s varchar)", kRepliesColumns, {}},
    {u"newnotes", u"ticketid", u"CREATE TABLE %s (%s int PRIMARY KEY,%s text,%s int(1))", kNewNotesColumns, {}},
    {u"billable", u"billingid",
     u"CREATE TABLE %s (%s int,%s int,%s int,%s int,%s int,%s text,PRIMARY KEY (%s, %s))", kBillableColumns,
     kBillableKey},
    {u"propchanges", u"type", u"CREATE TABLE %s (%s int,%s int,%s int(1),PRIMARY KEY (%s, %s))",
     kPropChangesColumns, kPropChangesKey},
    {u"forward", u"ticketid", u"CREATE TABLE %s (%s int PRIMARY KEY,%s mediumtext,%s text,%s int(1))",
     kForwardColumns, {}},
    {u"deletes", u"ticketid", u"CREATE TABLE %s (%s int PRIMARY KEY)", kDeletesColumns, {}},
}};

}  // namespace

const TableInfo* FindTable(int number) noexcept {
    // A negative or too large number gives null rather than indexing out of range.
    return number >= 0 && number < kTableCount ? &kTables[static_cast<std::size_t>(number)] : nullptr;
}

bool TableOf(int number, const char16_t*& name, const char16_t*& keyColumn) noexcept {
    const TableInfo* table = FindTable(number);
    // On failure name and keyColumn are left as they were.
    if (!table) return false;
    name = table->name;
    keyColumn = table->keyColumn;
    return true;
}

int ColumnPosition(const TableInfo& table, std::u16string_view column) noexcept {
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        // The comparison is exact and case-sensitive, so "TicketID" does not match "ticketid"; the
        // first match's index is returned.
        if (column == table.columns[i]) return static_cast<int>(i);
    }
    return -1;
}

dvx::String CreateStatement(const TableInfo& table) {
    std::u16string text;
    std::size_t next = 0;
    const std::size_t columns = table.columns.size();
    const std::u16string_view pattern = table.createTemplate;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // Only "%s" is a slot; any other '%' is copied as it stands.
        if (pattern[i] == u'%' && i + 1 < pattern.size() && pattern[i + 1] == u's') {
            const std::size_t slot = next++;
            // For billable, with 6 columns, slot 0 is "billable", slots 1 to 6 are its columns,
            // and slots 7 and 8 are compositeKey[0] and [1]. There is no bounds check, so a
            // template must have at most 1 + columns + key columns slots.
            if (slot == 0) text += table.name;
            else if (slot <= columns) text += table.columns[slot - 1];
            else text += table.compositeKey[slot - 1 - columns];
            // Skips the 's' of the slot just filled.
            ++i;
        } else {
            text += pattern[i];
        }
    }
    return dvx::String(text);
}

bool CreateTables(dvx::SQLite& connection) {
    for (const TableInfo& table : kTables) {
        // There is no transaction, so tables created before a failure remain. Because CREATE TABLE
        // fails on a table that already exists, running this on a populated file stops at the
        // first table.
        if (!connection.Exec(CreateStatement(table))) return false;
    }
    return true;
}

}  // namespace DorvexMobile
