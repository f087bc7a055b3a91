#include <gtest/gtest.h>

#include "Printers.h"
#include "shell/SortControl.h"
#include "shell/TicketListItemData.h"
#include "store/TicketListQuery.h"

namespace DorvexMobile {
namespace {

// The query text itself is the store's and tested there; the list sorts its rows in memory too.
TicketListItemData Row(std::int32_t department, const char16_t* name) {
    TicketListItemData row;
    row.departmentid = department;
    row.fullname = name;
    return row;
}

TEST(CompareTicketRows, NumbersCompareUnsignedSoMinusOneGoesLastAscending) {
    const TicketListItemData none = Row(-1, u""), three = Row(3, u"");
    EXPECT_EQ(CompareTicketRows(&three, &none, kSortDepartment, 0), -1);
    EXPECT_EQ(CompareTicketRows(&none, &three, kSortDepartment, 0), 1);
    EXPECT_EQ(CompareTicketRows(&none, &three, kSortDepartment, 1), -1);
    EXPECT_EQ(CompareTicketRows(&three, &three, kSortDepartment, 1), 0);
}

TEST(CompareTicketRows, NamesIgnoreCaseButKeepOneOrder) {
    const TicketListItemData ann = Row(0, u"ann"), Bob = Row(0, u"Bob"), Ann = Row(0, u"Ann");
    EXPECT_EQ(CompareTicketRows(&ann, &Bob, kSortCreatorName, 0), -1);
    EXPECT_EQ(CompareTicketRows(&Bob, &ann, kSortCreatorName, 1), -1);
    EXPECT_NE(CompareTicketRows(&ann, &Ann, kSortCreatorName, 0), 0);
    EXPECT_EQ(CompareTicketRows(&ann, &Ann, kSortCreatorName, 0), -CompareTicketRows(&Ann, &ann, kSortCreatorName, 0));
}

TEST(CompareTicketRows, RowsWithoutDataCompareEqual) {
    const TicketListItemData a = Row(1, u"a");
    EXPECT_EQ(CompareTicketRows(nullptr, &a, kSortDepartment, 0), 0);
    EXPECT_EQ(CompareTicketRows(&a, nullptr, kSortDepartment, 1), 0);
}

// The Sort menu's commands select their columns; any other command selects last activity.
TEST(SortCommandsTest, EachCommandSelectsItsColumn) {
    const struct {
        int command;
        std::uint32_t column;
    } keys[] = {{40034, 0}, {40027, 1}, {40029, 2}, {40032, 3}, {40050, 4}, {40025, 5}, {40036, 6}, {40092, 7}};
    for (const auto& k : keys) EXPECT_EQ(SortControl::ColumnOfCommand(k.command), k.column) << k.command;
    EXPECT_EQ(SortControl::ColumnOfCommand(40039), kSortLastActivity);  // "Ascending" is no sort key
}

}  // namespace
}  // namespace DorvexMobile
