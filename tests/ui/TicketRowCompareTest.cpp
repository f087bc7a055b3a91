/*
 * Checks that the engine's row comparison and sorting, which have no Qt, give the same order as a
 * Qt-based reference. QtOrder rebuilds the window's comparison. One test checks CompareListedRows
 * on records, and CompareTicketRows on list rows, against QtOrder for every column, direction and
 * ordered pair of a varied sample. It then requires SortTicketRows and SortListedTickets to put
 * the rows in the same order. Other tests compare FoldCase with Qt's folding at every code point
 * and check the Sort menu's mapping from commands to columns.
 */
#include <gtest/gtest.h>

#include <QChar>
#include <vector>

#include "Printers.h"
#include "app/ListOrder.h"
#include "core/CaseFold.h"
#include "core/TicketRecord.h"
#include "shell/SortControl.h"
#include "shell/TicketListItemData.h"
#include "widgets/Text.h"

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

// The order the window's list has always had, by Qt's own comparison of names.
int QtOrder(const TicketRecord& a, const TicketRecord& b, std::uint32_t column, std::uint32_t direction) {
    // The cast puts every negative value after every non-negative one: -1 becomes 4294967295, and
    // INT_MIN becomes 2147483648, just above INT_MAX.
    const auto number = [](std::int32_t x, std::int32_t y) {
        const auto ux = static_cast<std::uint32_t>(x), uy = static_cast<std::uint32_t>(y);
        return ux < uy ? -1 : ux > uy ? 1 : 0;
    };
    const auto name = [](const dvx::String& x, const dvx::String& y) {
        // The case-insensitive result decides first. Only names that are equal under Qt's folding
        // fall through to the exact comparison, so bob and Bob do not tie.
        if (const int folded = ToQString(x).compare(ToQString(y), Qt::CaseInsensitive)) return folded < 0 ? -1 : 1;
        const int exact = x.View().compare(y.View());
        return exact < 0 ? -1 : exact > 0 ? 1 : 0;
    };
    int order = 0;
    switch (column) {
        case kSortCreationDate: order = number(a.dateline, b.dateline); break;
        case kSortCreatorName: order = name(a.fullname, b.fullname); break;
        case kSortDepartment: order = number(a.departmentid, b.departmentid); break;
        case kSortStatus: order = number(a.ticketstatusid, b.ticketstatusid); break;
        case kSortPriority: order = number(a.priorityid, b.priorityid); break;
        case kSortDueDate: order = number(a.duetime, b.duetime); break;
        case kSortLastReplier: order = name(a.lastreplier, b.lastreplier); break;
        default: order = number(a.lastactivity, b.lastactivity); break;
    }
    // Descending only negates the result, so ties stay 0.
    return direction == kSortDescending ? -order : order;
}

// Both front ends sort with the engine's comparison, which has no Qt: it must give the order Qt
// gives the window for the same rows, in every column, either way, ties included.
TEST(CompareTicketRows, TheEnginesOrderIsTheWindowsForTheSameRows) {
    // The sample holds case variants, an exact duplicate (bob twice), letters with special case
    // rules, characters beyond the Basic Multilingual Plane and unpaired surrogate code units, so
    // both folding and ties are tested.
    const char16_t* const names[] = {
        u"", u"bob", u"Bob", u"BOB", u"bob", u"\u00c9mile", u"emile", u"\u00e9mile", u"Zo\u00eb", u"zoe",
        u"\u00df", u"\u1e9e", u"ss", u"\u03a3\u03b1", u"\u03c3\u03b1", u"\u03c2\u03b1", u"\u212a", u"k",
        u"\u0130", u"i", u"\u0131", u"\u30a2\u30ad\u30e9", u"\u674e", u"\u6a5f", u"\U00010400", u"\U00010428",
        u"\uff21nn", u"\uff41nn", u"\U0001F600", u"\xd800", u"\xdc00x",
    };
    // The values include zero, repeats, negatives and both int32 limits, so the unsigned cast
    // decides many pairs and some pairs tie.
    const std::int32_t numbers[] = {0, 3, -1, 7, 3, -5, 2147483647, -2147483647 - 1, 0, 1};
    std::vector<TicketRecord> records;
    for (std::size_t i = 0; i < std::size(names); ++i) {
        TicketRecord r;
        r.ticketid = static_cast<std::int32_t>(i);
        r.fullname = names[i];
        // The reversed names keep the two name columns apart. The numbers use staggered offsets,
        // so row 0 gets dateline 0, department 3, status -1, priority 7, due time 3 and last
        // activity -5.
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
    // The window rows are filled from the same records, so both comparisons see the same data.
    for (std::size_t i = 0; i < records.size(); ++i) windowRows[i].Fill(records[i], false);

    for (std::uint32_t column = 0; column < 8; ++column) {
        for (std::uint32_t direction : {kSortAscending, kSortDescending}) {
            // The trace adds the column and direction to a failure, and ASSERT_EQ stops at the
            // first pair that differs.
            SCOPED_TRACE(testing::Message() << "column " << column << " direction " << direction);
            for (std::size_t a = 0; a < records.size(); ++a) {
                for (std::size_t b = 0; b < records.size(); ++b) {
                    const int qt = QtOrder(records[a], records[b], column, direction);
                    ASSERT_EQ(CompareListedRows(records[a], records[b], column, direction), qt)
                        << a << " against " << b;
                    ASSERT_EQ(CompareTicketRows(&windowRows[a], &windowRows[b], column, direction), qt)
                        << a << " against " << b;
                }
            }
            // Each item owns a row filled from its record, in the records' order, and the list is
            // rebuilt for every column and direction.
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
            // Rows are matched by ticket id, because tied rows such as the two bob names must also
            // come out in the same order from both sorts.
            for (std::size_t i = 0; i < items.size(); ++i) {
                // dynamic_cast to a reference throws std::bad_cast if an item's data is not a
                // TicketListItemData.
                EXPECT_EQ(sorted[i].ticketid, dynamic_cast<const TicketListItemData&>(*items[i].ownedData).ticketid)
                    << "row " << i;
            }
        }
    }
}

// The engine's case folding is the window's, code point by code point.
TEST(CompareTicketRows, EveryCodePointFoldsAsInTheWindow) {
    // The bound is inclusive, and char32_t can hold 0x110000, so the loop ends after the last code
    // point. Surrogates are included, and the first mismatch stops the test and prints the code
    // point in hex.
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
    // Each listed command must select its column, 0 through 7.
    for (const auto& k : keys) EXPECT_EQ(SortControl::ColumnOfCommand(k.command), k.column) << k.command;
    EXPECT_EQ(SortControl::ColumnOfCommand(40039), kSortLastActivity);  // "Ascending" is no sort key
}

}  // namespace
}  // namespace DorvexMobile
