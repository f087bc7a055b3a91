#include <gtest/gtest.h>

#include <QChar>
#include <vector>

#include "Printers.h"
#include "core/CaseFold.h"
#include "shell/SortControl.h"
#include "shell/TicketListItemData.h"
#include "store/TicketListQuery.h"
#include "store/TicketRecord.h"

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

// The command line has no Qt: it sorts with the engine's comparison, which must give the window's
// order for the same rows, in every column, either way, ties included.
TEST(CompareTicketRows, TheEnginesOrderIsTheWindowsForTheSameRows) {
    const char16_t* const names[] = {
        u"", u"bob", u"Bob", u"BOB", u"bob", u"\u00c9mile", u"emile", u"\u00e9mile", u"Zo\u00eb", u"zoe",
        u"\u00df", u"\u1e9e", u"ss", u"\u03a3\u03b1", u"\u03c3\u03b1", u"\u03c2\u03b1", u"\u212a", u"k",
        u"\u0130", u"i", u"\u0131", u"\u30a2\u30ad\u30e9", u"\u674e", u"\u6a5f", u"\U00010400", u"\U00010428",
        u"\uff21nn", u"\uff41nn", u"\U0001F600", u"\xd800", u"\xdc00x",
    };
    const std::int32_t numbers[] = {0, 3, -1, 7, 3, -5, 2147483647, -2147483647 - 1, 0, 1};
    std::vector<TicketRecord> records;
    for (std::size_t i = 0; i < std::size(names); ++i) {
        TicketRecord r;
        r.ticketid = static_cast<std::int32_t>(i);
        r.fullname = names[i];
        r.lastreplier = names[std::size(names) - 1 - i];
        const std::int32_t n = numbers[i % std::size(numbers)];
        r.dateline = n;
        r.departmentid = numbers[(i + 1) % std::size(numbers)];
        r.ticketstatusid = numbers[(i + 2) % std::size(numbers)];
        r.priorityid = numbers[(i + 3) % std::size(numbers)];
        r.duetime = numbers[(i + 4) % std::size(numbers)];
        r.lastactivity = numbers[(i + 5) % std::size(numbers)];
        records.push_back(r);
    }
    std::vector<TicketListItemData> windowRows(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) windowRows[i].Fill(records[i], false);

    for (std::uint32_t column = 0; column < 8; ++column) {
        for (std::uint32_t direction : {kSortAscending, kSortDescending}) {
            SCOPED_TRACE(testing::Message() << "column " << column << " direction " << direction);
            for (std::size_t a = 0; a < records.size(); ++a) {
                for (std::size_t b = 0; b < records.size(); ++b) {
                    ASSERT_EQ(CompareListedTickets(records[a], records[b], column, direction),
                              CompareTicketRows(&windowRows[a], &windowRows[b], column, direction))
                        << a << " against " << b;
                }
            }
            std::vector<dvx::ListItem> items;
            for (const TicketRecord& r : records) {
                auto data = std::make_unique<TicketListItemData>();
                data->Fill(r, false);
                dvx::ListItem item;
                item.ownedData = std::move(data);
                items.push_back(std::move(item));
            }
            SortTicketRows(items, column, direction);
            std::vector<TicketRecord> sorted = records;
            SortListedTickets(sorted, column, direction);
            for (std::size_t i = 0; i < items.size(); ++i) {
                EXPECT_EQ(sorted[i].ticketid, dynamic_cast<const TicketListItemData&>(*items[i].ownedData).ticketid)
                    << "row " << i;
            }
        }
    }
}

// The engine's case folding is the window's, code point by code point.
TEST(CompareTicketRows, EveryCodePointFoldsAsInTheWindow) {
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        ASSERT_EQ(dvx::FoldCase(c), QChar::toCaseFolded(c)) << std::hex << static_cast<std::uint32_t>(c);
    }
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
