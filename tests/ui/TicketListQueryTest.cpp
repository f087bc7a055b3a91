/*
 * Checks the ticket list's SQL builder, its sort-key lookup and its in-memory row comparison
 * against fixed expectations. A parameterised suite passes each QueryCase through ListQueryInputs
 * and expects the exact SELECT text. The remaining tests call SortColumnOfCommand, SortKeyOf and
 * CompareTicketRows directly.
 */
#include <gtest/gtest.h>

#include "Printers.h"
#include "shell/TicketListItemData.h"
#include "shell/TicketListQuery.h"

namespace DorvexMobile {
namespace {

// One row of the query table. Department and status use -1 for no selection. Judging by the
// expected text, the views bits are 1 for tickets owned by others, 2 for unassigned tickets and 4
// for the staff member's own. A direction of 0 is ascending and 1 is descending.
struct QueryCase {
    const char* name;
    std::int32_t department, status;
    std::uint32_t views, column, direction;
    const char* sql;
};

class TicketListQueryTest : public ::testing::TestWithParam<QueryCase> {};

TEST_P(TicketListQueryTest, BuildsTheSelectForTheSelections) {
    const QueryCase& c = GetParam();
    ListQueryInputs in;
    in.filter = {c.department, c.status};
    in.viewBits = c.views;
    in.sortColumn = c.column;
    in.sortDirection = c.direction;
    // The staff id shows up in the expected SQL as ownerstaffid='5' or ownerstaffid!='5'.
    in.staffId = 5;
    // The text is compared exactly, so spacing, quotes and parentheses all have to match.
    EXPECT_EQ(BuildTicketListQuery(in).ToUtf8(), c.sql);
}

// Views 5 (others plus mine) collapses to ownerstaffid!='0', and views 7 or 0 drop the owner
// condition. Each instance is named after its case, so a failure shows, for example,
// /assignedAndMine.
INSTANTIATE_TEST_SUITE_P(
    Combinations, TicketListQueryTest,
    ::testing::Values(
        QueryCase{"everything", -1, -1, 7, 6, 0, "SELECT * FROM tickets ORDER BY lastactivity ASC"},
        QueryCase{"assignedAndMine", -1, -1, 5, 6, 0,
                  "SELECT * FROM tickets WHERE ownerstaffid!='0' ORDER BY lastactivity ASC"},
        QueryCase{"unassignedInDepartment", 3, -1, 2, 6, 0,
                  "SELECT * FROM tickets WHERE departmentid='3' AND (ownerstaffid='0') ORDER BY lastactivity ASC"},
        QueryCase{"assignedAndUnassigned", -1, -1, 3, 6, 0,
                  "SELECT * FROM tickets WHERE ownerstaffid='0' OR (ownerstaffid!='0' AND ownerstaffid!='5') "
                  "ORDER BY lastactivity ASC"},
        QueryCase{"assignedToOthers", -1, -1, 1, 6, 0,
                  "SELECT * FROM tickets WHERE ownerstaffid!='0' AND ownerstaffid!='5' ORDER BY lastactivity ASC"},
        QueryCase{"unassignedAndMine", -1, -1, 6, 6, 0,
                  "SELECT * FROM tickets WHERE ownerstaffid='0' OR ownerstaffid='5' ORDER BY lastactivity ASC"},
        QueryCase{"mineInStatus", 3, 4, 4, 6, 0,
                  "SELECT * FROM tickets WHERE departmentid='3' AND ticketstatusid='4' AND (ownerstaffid='5') "
                  "ORDER BY lastactivity ASC"},
        // An OR inside the owner condition must not escape the department.
        QueryCase{"orStaysInsideTheDepartment", 2, -1, 6, 6, 0,
                  "SELECT * FROM tickets WHERE departmentid='2' AND (ownerstaffid='0' OR ownerstaffid='5') "
                  "ORDER BY lastactivity ASC"},
        QueryCase{"statusWithoutDepartmentIgnored", -1, 4, 7, 6, 0, "SELECT * FROM tickets ORDER BY lastactivity ASC"},
        QueryCase{"noViewListsAll", -1, -1, 0, 6, 0, "SELECT * FROM tickets ORDER BY lastactivity ASC"},
        QueryCase{"dueDateDescending", -1, -1, 7, 5, 1, "SELECT * FROM tickets ORDER BY duetime DESC"},
        QueryCase{"creatorName", -1, -1, 7, 1, 0, "SELECT * FROM tickets ORDER BY fullname ASC"},
        QueryCase{"unknownColumnIsLastActivity", -1, -1, 7, 99, 0,
                  "SELECT * FROM tickets ORDER BY lastactivity ASC"}),
    [](const auto& info) { return std::string(info.param.name); });

// Known command ids map to their columns, an unknown id falls back to last activity, and SortKeyOf
// gives a column's label.
TEST(SortKeys, CommandsMapToColumnsAndUnknownOnesToLastActivity) {
    EXPECT_EQ(SortColumnOfCommand(40025), kSortDueDate);
    EXPECT_EQ(SortColumnOfCommand(40092), kSortLastReplier);
    EXPECT_EQ(SortColumnOfCommand(40034), kSortCreationDate);
    EXPECT_EQ(SortColumnOfCommand(12345), kSortLastActivity);
    EXPECT_EQ(dvx::String(SortKeyOf(3).label), u"Status");
    EXPECT_EQ(dvx::String(SortKeyOf(8).label), u"Last Activity");
}

// Only the department and the creator name are set; the other fields keep their defaults.
TicketListItemData Row(std::int32_t department, const char16_t* name) {
    TicketListItemData row;
    row.departmentid = department;
    row.fullname = name;
    return row;
}

// Numbers compare as unsigned, so -1 becomes 4294967295. It sorts after 3 ascending and before 3
// descending, and equal values give 0 either way.
TEST(CompareTicketRows, NumbersCompareUnsignedSoMinusOneGoesLastAscending) {
    const TicketListItemData none = Row(-1, u""), three = Row(3, u"");
    EXPECT_EQ(CompareTicketRows(&three, &none, kSortDepartment, 0), -1);
    EXPECT_EQ(CompareTicketRows(&none, &three, kSortDepartment, 0), 1);
    EXPECT_EQ(CompareTicketRows(&none, &three, kSortDepartment, 1), -1);
    EXPECT_EQ(CompareTicketRows(&three, &three, kSortDepartment, 1), 0);
}

// Names are compared case-insensitively first, so ann comes before Bob even though B comes before
// a in code units. Names that are equal under folding, such as ann and Ann, still differ, and
// swapping the arguments negates the result.
TEST(CompareTicketRows, NamesIgnoreCaseButKeepOneOrder) {
    const TicketListItemData ann = Row(0, u"ann"), Bob = Row(0, u"Bob"), Ann = Row(0, u"Ann");
    EXPECT_EQ(CompareTicketRows(&ann, &Bob, kSortCreatorName, 0), -1);
    EXPECT_EQ(CompareTicketRows(&Bob, &ann, kSortCreatorName, 1), -1);
    EXPECT_NE(CompareTicketRows(&ann, &Ann, kSortCreatorName, 0), 0);
    EXPECT_EQ(CompareTicketRows(&ann, &Ann, kSortCreatorName, 0), -CompareTicketRows(&Ann, &ann, kSortCreatorName, 0));
}

// A null row on either side yields 0 in both directions.
TEST(CompareTicketRows, RowsWithoutDataCompareEqual) {
    const TicketListItemData a = Row(1, u"a");
    EXPECT_EQ(CompareTicketRows(nullptr, &a, kSortDepartment, 0), 0);
    EXPECT_EQ(CompareTicketRows(&a, nullptr, kSortDepartment, 1), 0);
}

}  // namespace
}  // namespace DorvexMobile
