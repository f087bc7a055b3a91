/*
 * Pins down the ticket-list query builder in two ways. A table of inputs is each compared against
 * the exact SQL text, and a seeded database shows which tickets each combination lists. Inputs
 * reach BuildTicketListQuery through ListQueryInputs: filter holds the tree's department and
 * status, with -1 meaning none, viewBits picks which owners count, and the sort fields pick the
 * ORDER BY. The file also checks the sort key table with its labels, and that
 * StoredListQueryInputs reads the four list settings, falling back to defaults when none are
 * written.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Printers.h"
#include "StoreFixture.h"
#include "core/Settings.h"
#include "store/TicketListQuery.h"

namespace dvx::test {
namespace {

using namespace DorvexMobile;

// Tickets owned by this staff id count as mine, those owned by another non-zero id as assigned,
// and 0 as unassigned, as the expected SQL shows.
constexpr std::int32_t kMe = 5;

struct QueryCase {
    const char* name;
    std::int32_t department, status;
    // views is a mask: 1 is assigned to others, 2 unassigned, 4 mine, so 7 is every view.
    // direction 0 is ascending and 1 descending.
    std::uint32_t views, column, direction;
    const char* sql;
};

class QueryTextTest : public ::testing::TestWithParam<QueryCase> {};

TEST_P(QueryTextTest, IsExact) {
    const QueryCase& c = GetParam();
    ListQueryInputs in;
    in.filter = {c.department, c.status};
    in.viewBits = c.views;
    in.sortColumn = c.column;
    in.sortDirection = c.direction;
    in.staffId = kMe;
    EXPECT_EQ(BuildTicketListQuery(in).ToUtf8(), c.sql);
}

// AssignedAndMine, 5 = 4|1: others' tickets plus mine fold into ownerstaffid!='0'. With a
// department, the views' OR is parenthesised after the tree conditions so it stays inside them. A
// status without a department is dropped. 0xf2 keeps only bit 2, giving unassigned. Column 8 and
// direction 2 fall back to last activity ascending.
INSTANTIATE_TEST_SUITE_P(
    Selections, QueryTextTest,
    ::testing::Values(
        QueryCase{"AllViews", -1, -1, 7, 6, 0, "SELECT * FROM tickets ORDER BY lastactivity ASC"},
        QueryCase{"AssignedAndMine", -1, -1, 5, 6, 0,
                  "SELECT * FROM tickets WHERE ownerstaffid!='0' ORDER BY lastactivity ASC"},
        QueryCase{"UnassignedInDepartment", 3, -1, 2, 6, 0,
                  "SELECT * FROM tickets WHERE departmentid='3' AND (ownerstaffid='0') ORDER BY lastactivity ASC"},
        QueryCase{"AssignedAndUnassigned", -1, -1, 3, 6, 0,
                  "SELECT * FROM tickets WHERE ownerstaffid='0' OR (ownerstaffid!='0' AND ownerstaffid!='5') "
                  "ORDER BY lastactivity ASC"},
        QueryCase{"AssignedAndUnassignedInStatus", 3, 2, 3, 0, 1,
                  "SELECT * FROM tickets WHERE departmentid='3' AND ticketstatusid='2' AND (ownerstaffid='0' OR "
                  "(ownerstaffid!='0' AND ownerstaffid!='5')) ORDER BY dateline DESC"},
        QueryCase{"AssignedToOthers", -1, -1, 1, 1, 0,
                  "SELECT * FROM tickets WHERE ownerstaffid!='0' AND ownerstaffid!='5' ORDER BY fullname ASC"},
        QueryCase{"UnassignedAndMine", 4, -1, 6, 2, 0,
                  "SELECT * FROM tickets WHERE departmentid='4' AND (ownerstaffid='0' OR ownerstaffid='5') "
                  "ORDER BY departmentid ASC"},
        QueryCase{"Mine", -1, -1, 4, 7, 1, "SELECT * FROM tickets WHERE ownerstaffid='5' ORDER BY lastreplier DESC"},
        QueryCase{"StatusWithoutDepartmentIgnored", -1, 2, 7, 5, 0, "SELECT * FROM tickets ORDER BY duetime ASC"},
        QueryCase{"NoViewListsLikeAll", -1, -1, 0, 3, 0, "SELECT * FROM tickets ORDER BY ticketstatusid ASC"},
        QueryCase{"NoViewInDepartment", 3, -1, 0, 4, 0,
                  "SELECT * FROM tickets WHERE departmentid='3' ORDER BY priorityid ASC"},
        QueryCase{"HighBitsIgnored", -1, -1, 0xf2, 6, 0,
                  "SELECT * FROM tickets WHERE ownerstaffid='0' ORDER BY lastactivity ASC"},
        QueryCase{"UnknownColumnAndDirection", -1, -1, 7, 8, 2, "SELECT * FROM tickets ORDER BY lastactivity ASC"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SortKeysTest, ColumnsAndLabelsMatch) {
    const struct {
        std::uint32_t column;
        const char* label;
    } keys[] = {{0, "Creation Date"}, {1, "Creator Name"}, {2, "Department"},    {3, "Status"},
                {4, "Priority"},      {5, "Due Date"},     {6, "Last Activity"}, {7, "Last Replier"}};
    for (const auto& k : keys) {
        EXPECT_EQ(SortKeyOf(k.column).column, k.column);
        EXPECT_EQ(ToUtf8(SortKeyOf(k.column).label), k.label);
    }
    // Any column past the eight known ones, even UINT32_MAX, maps to last activity.
    EXPECT_EQ(SortKeyOf(8).column, kSortLastActivity);
    EXPECT_EQ(SortKeyOf(UINT32_MAX).column, kSortLastActivity);
}

TEST(StoredInputsTest, ReadTheListSettingsWithTheirDefaults) {
    IsolatedProfile profile;
    ListQueryInputs in = StoredListQueryInputs();
    // With nothing stored, no department or status is chosen, and the list sorts by last activity
    // ascending over every view.
    EXPECT_EQ(in.filter, (Settings::TreeSelection{-1, -1}));
    EXPECT_EQ(in.sortColumn, kSortLastActivity);
    EXPECT_EQ(in.sortDirection, kSortAscending);
    EXPECT_EQ(in.viewBits, kViewAll);

    ASSERT_TRUE(Settings::WriteTreeSelection({3, 2}));
    ASSERT_TRUE(Settings::WriteNumber(Settings::kSortColumn, kSortPriority));
    ASSERT_TRUE(Settings::WriteNumber(Settings::kSortDirection, kSortDescending));
    ASSERT_TRUE(Settings::WriteNumber(Settings::kViewBits, kViewMine));
    in = StoredListQueryInputs();
    EXPECT_EQ(in.filter, (Settings::TreeSelection{3, 2}));
    EXPECT_EQ(in.sortColumn, kSortPriority);
    EXPECT_EQ(in.sortDirection, kSortDescending);
    EXPECT_EQ(in.viewBits, kViewMine);
}

// The rows a selection lists from a real database: the OR of a view combination must stay inside
// the tree condition.
class ListedTicketsTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        // ticketid, departmentid, ticketstatusid, ownerstaffid
        const int rows[][4] = {{1, 3, 1, 0}, {2, 3, 2, kMe}, {3, 3, 2, 9}, {4, 4, 1, 0}, {5, 4, 2, kMe}, {6, 4, 1, 9}};
        for (const auto& r : rows) {
            String sql;
            // lastactivity is 100 - ticketid, so activity falls as the id rises: 99 for ticket 1
            // down to 94 for ticket 6.
            sql.Format(u"INSERT INTO tickets (ticketid, departmentid, ticketstatusid, ownerstaffid, lastactivity) "
                       u"VALUES (%d, %d, %d, %d, %d)",
                       r[0], r[1], r[2], r[3], 100 - r[0]);
            ASSERT_TRUE(db_.Exec(sql));
        }
    }

    // Uses the default sort and collects the first column of each row into a set, so row order
    // does not matter here. A prepare failure prints the SQL.
    std::set<int> Listed(std::int32_t department, std::int32_t status, std::uint32_t views) {
        ListQueryInputs in;
        in.filter = {department, status};
        in.viewBits = views;
        in.staffId = kMe;
        SQLiteStatement statement;
        const String sql = BuildTicketListQuery(in);
        EXPECT_EQ(db_.Prepare(sql.c_str(), statement), 0) << sql.ToUtf8();
        std::set<int> ids;
        bool failed = false;
        while (statement.Step(failed)) ids.insert(statement.ColumnNumber(0));
        EXPECT_FALSE(failed);
        return ids;
    }
};

TEST_F(ListedTicketsTest, ViewsAndTreeSelectTheRightTickets) {
    EXPECT_EQ(Listed(-1, -1, kViewAll), (std::set<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Listed(-1, -1, 0), (std::set<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Listed(-1, -1, kViewUnassigned), (std::set<int>{1, 4}));
    EXPECT_EQ(Listed(3, -1, kViewMine), (std::set<int>{2}));
    // Department 3 with assigned and unassigned gives ticket 1 (unassigned) and ticket 3 (staff
    // 9), but not ticket 2, which is mine. Any department-4 ticket here would mean the OR escaped
    // the department condition.
    EXPECT_EQ(Listed(3, -1, kViewAssigned | kViewUnassigned), (std::set<int>{1, 3}));
    // Ticket 4 is unassigned with status 1. Ticket 5 is mine but has status 2, and ticket 6 has
    // status 1 but belongs to staff 9.
    EXPECT_EQ(Listed(4, 1, kViewUnassigned | kViewMine), (std::set<int>{4}));
    // Assigned plus mine covers every owned ticket and leaves out only the unassigned tickets 1
    // and 4.
    EXPECT_EQ(Listed(-1, -1, kViewAssigned | kViewMine), (std::set<int>{2, 3, 5, 6}));
}

TEST_F(ListedTicketsTest, RowsComeInTheChosenOrder) {
    ListQueryInputs in;
    in.sortDirection = kSortDescending;  // by last activity, which falls with the id
    SQLiteStatement statement;
    ASSERT_EQ(db_.Prepare(BuildTicketListQuery(in).c_str(), statement), 0);
    std::vector<int> ids;
    bool failed = false;
    while (statement.Step(failed)) ids.push_back(statement.ColumnNumber(0));
    // Descending activity, 99 down to 94, lists the ids in rising order.
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

}  // namespace
}  // namespace dvx::test
