/*
 * Checks the ticket list's sort value and how the list is drawn. SortValueOf is called directly
 * with a fixed now, once through a table of due and activity offsets and once with titles from a
 * logged-in store. The icon test asks for each listed resource at two sizes. The TicketListTest
 * fixture loads the default tickets into a shown main window, and each of its tests then drives
 * that list with keys, resizes or a database change followed by a reload.
 */
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>

#include "UiTestSupport.h"
#include "shell/MainWindow.h"
#include "store/TicketListQuery.h"
#include "shell/TicketView.h"
#include "widgets/Icons.h"

namespace DorvexMobile::test {
namespace {

// A fixed now is handed to SortValueOf, so every offset below is exact; kNow and kNow plus two
// days both stay inside the 32-bit range the rows are written with.
constexpr std::int64_t kNow = 1'700'000'000;
constexpr std::int64_t kHour = 3600, kDay = 24 * kHour;
// Expected colours; the table pins which span gets which, e.g. a due time 3 hours away is amber
// while 30 minutes away is orange.
const QColor kRed(255, 0, 0), kGreen(34, 173, 11), kAmber(237, 201, 2), kOrange(252, 158, 6);

// One table row; name also becomes the suffix of the generated test instance.
struct TimeCase {
    const char* name;
    std::uint32_t column;
    std::int64_t offset;  // due time or last activity relative to now
    const char* text;
    QColor colour;
};

class SortValueTimes : public ::testing::TestWithParam<TimeCase> {};

TEST_P(SortValueTimes, ShowsTimeInItsColour) {
    const TimeCase& c = GetParam();
    TicketListItemData row;
    (c.column == kSortDueDate ? row.duetime : row.lastactivity) = static_cast<std::int32_t>(kNow + c.offset);
    const SortValue value = SortValueOf(row, c.column, kNow);
    EXPECT_EQ(value.text.toStdString(), c.text);
    // An empty expected text skips the colour check, since there is nothing shown to colour.
    if (*c.text) {
        EXPECT_EQ(value.colour, c.colour);
    }
}

// The text keeps only the non-zero units, largest first: the overdue case, 93600 seconds late,
// reads 1d2h, and two days plus one second reads 2d1s. Activity 90 seconds in the future reads 0s.
// The lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Table, SortValueTimes,
    ::testing::Values(TimeCase{"dueInThreeHours", kSortDueDate, 3 * kHour, "3h", kAmber},
                      TimeCase{"dueInHalfAnHour", kSortDueDate, 30 * 60, "30m", kOrange},
                      TimeCase{"dueInTwoDays", kSortDueDate, 2 * kDay, "2d", kGreen},
                      TimeCase{"overdue", kSortDueDate, -(kDay + 2 * kHour), "1d2h", kRed},
                      TimeCase{"activeFiveMinutesAgo", kSortLastActivity, -5 * 60, "5m", kGreen},
                      TimeCase{"activeFiveHoursAgo", kSortLastActivity, -5 * kHour, "5h", kAmber},
                      TimeCase{"activeExactlyTwoDaysAgo", kSortLastActivity, -2 * kDay, "2d", kOrange},
                      TimeCase{"activeTwoDaysAndASecondAgo", kSortLastActivity, -2 * kDay - 1, "2d1s", kRed},
                      TimeCase{"activityInTheFutureCountsAsNow", kSortLastActivity, 90, "0s", kGreen}),
    [](const auto& info) { return std::string(info.param.name); });

// App() runs first because a QPixmap cannot be made without a GUI application.
TEST(Icons, EveryIconOfTheProgramIsThereAtBothSizes) {
    App();
    for (int resource : {203, 204, 205, 206, 207, 208, 209}) {
        for (int size : {16, 32}) {
            const QPixmap icon = dvx::IconPixmap(resource, size);
            EXPECT_FALSE(icon.isNull()) << resource << " at " << size;
            // The width must equal the size asked for, so the pixmap is delivered at that exact
            // size.
            EXPECT_EQ(icon.width(), size) << resource;
        }
    }
    EXPECT_FALSE(dvx::ProgramIcon().isNull());
}

TEST(SortValue, NoDueTimeShowsNothing) {
    TicketListItemData row;
    // Zero means no due time, which shows an empty text.
    row.duetime = 0;
    EXPECT_TRUE(SortValueOf(row, kSortDueDate, kNow).text.isEmpty());
}

TEST(SortValue, TitlesComeFromTheLoginStoreInTheirColours) {
    LocalDesk desk;
    // The titles for the ids below come from the store LogIn fills, so it runs before any
    // SortValueOf call.
    desk.LogIn();
    TicketListItemData row;
    row.departmentid = 2;
    row.ticketstatusid = 2;
    row.priorityid = 2;
    row.lastreplier = u"Dana";
    EXPECT_EQ(SortValueOf(row, kSortDepartment, kNow).text, "Billing");
    // A department title has no colour (an invalid QColor), while status and priority titles carry
    // one.
    EXPECT_FALSE(SortValueOf(row, kSortDepartment, kNow).colour.isValid());
    EXPECT_EQ(SortValueOf(row, kSortStatus, kNow).text, "On Hold");
    EXPECT_EQ(SortValueOf(row, kSortStatus, kNow).colour, kAmber);
    EXPECT_EQ(SortValueOf(row, kSortPriority, kNow).colour, kRed);
    EXPECT_EQ(SortValueOf(row, kSortLastReplier, kNow).text, "Dana");
    // The creation time is left at its default, which gives an empty text.
    EXPECT_TRUE(SortValueOf(row, kSortCreationDate, kNow).text.isEmpty());
    // An id the store does not know gives an empty text, not a placeholder.
    row.departmentid = 99;
    EXPECT_TRUE(SortValueOf(row, kSortDepartment, kNow).text.isEmpty());
}

class TicketListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The default tickets are dated from the real clock; the ASSERT in SetUp stops a test
        // early when fewer or more than five rows load.
        desk.AddTickets(LocalDesk::DefaultTickets(std::time(nullptr)));
        desk.LogIn();
        window = desk.OpenWindow();
        window->show();
        desk.Load(*window);
        ASSERT_EQ(window->List()->Count(), 5);
    }
    // Ticket ids in on-screen row order.
    std::vector<int> Order() const {
        std::vector<int> ids;
        for (int i = 0; i < window->List()->Count(); ++i) ids.push_back(window->List()->Row(i)->ticketid);
        return ids;
    }

    LocalDesk desk;
    std::unique_ptr<MainWindow> window;
};

TEST_F(TicketListTest, RowsComeInQueryOrderWithTheirMarkers) {
    // Oldest activity first; ticket 104 wants attachments.
    EXPECT_EQ(Order(), (std::vector<int>{104, 103, 102, 105, 101}));
    // The first row carries the attachments flag and no other.
    EXPECT_EQ(window->List()->Row(0)->flags, static_cast<std::uint32_t>(kRowWantsAttachments));
    EXPECT_EQ(window->List()->Row(0)->subject, u"Quote for 40 licences");
}

TEST_F(TicketListTest, DeletionMarkOutranksTheAttachmentWish) {
    // After the insert the list is reloaded; the expected flags equal the deletion mark alone, so
    // ticket 104's attachment flag gives way.
    desk.Exec("INSERT INTO deletes VALUES (104)");
    desk.Load(*window);
    EXPECT_EQ(window->List()->Row(window->List()->FindRow(104))->flags, static_cast<std::uint32_t>(kRowMarkedForDeletion));
}

TEST_F(TicketListTest, ArrowKeysWrapAroundTheEnds) {
    TicketView* list = window->List();
    list->setFocus();
    // Index 4 is the last of five rows, so Down wraps to 0 and Up wraps back to 4.
    list->SelectRow(4);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->SelectedIndex(), 0);
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(list->SelectedIndex(), 4);
}

TEST_F(TicketListTest, DisabledListPaintsBlank) {
    TicketView* list = window->List();
    // Two rows high with five rows loaded, the scroll bar has to show; processEvents lets layout
    // and painting run before checking.
    list->resize(300, 2 * list->RowHeight());
    QCoreApplication::processEvents();
    ASSERT_TRUE(list->verticalScrollBar()->isVisible());
    const QImage rows = list->viewport()->grab().toImage();
    list->setEnabled(false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(list->verticalScrollBar()->isVisible());
    const QImage blank = list->viewport()->grab().toImage();
    // Samples x 150 in the first row, where the gradient is, and a point in the second row; while
    // disabled both must be the plain base colour.
    const QColor base = list->palette().color(QPalette::Active, QPalette::Base);
    EXPECT_EQ(blank.pixelColor(150, 10), base);
    EXPECT_EQ(blank.pixelColor(20, list->RowHeight() + 5), base);  // the second row
    EXPECT_NE(rows.pixelColor(150, 10), base);  // the gradient
    // Enabling again brings back both the scroll bar and the gradient.
    list->setEnabled(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(list->verticalScrollBar()->isVisible());
    EXPECT_NE(list->viewport()->grab().toImage().pixelColor(150, 10), base);
}

TEST_F(TicketListTest, GradientIsRebuiltOnlyWhenTheWidthChanges) {
    TicketView* list = window->List();
    list->resize(320, 300);
    QCoreApplication::processEvents();
    // A replaced pixmap gets a new cacheKey, so an equal key means the cached gradient was kept.
    const qint64 first = list->Gradient().cacheKey();
    // A height-only change keeps the gradient; widening by 10 pixels rebuilds it at the viewport's
    // new width.
    list->resize(320, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(list->Gradient().cacheKey(), first);
    list->resize(330, 200);
    QCoreApplication::processEvents();
    EXPECT_NE(list->Gradient().cacheKey(), first);
    EXPECT_EQ(list->Gradient().width(), list->viewport()->width());
}

}  // namespace
}  // namespace DorvexMobile::test
