// What a screen reader gets through Qt's accessibility interfaces from the real widgets: the
// ticket list's rows, the post list's entries, the page strip, the section stack, a name for
// every input field, and which item has the focus or the selection. (Under the offscreen platform
// Qt has no bridge to pass events on, so a test can ask the states, not hear the events.)
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <algorithm>

#include "UiTestSupport.h"
#include "core/Settings.h"
#include "core/TimeFormat.h"
#include "settings/SettingsSheet.h"
#include "shell/Ids.h"
#include "shell/ListSearch.h"
#include "shell/MainWindow.h"
#include "shell/TicketView.h"
#include "shell/TimeText.h"
#include "widgets/DialogListCtrl.h"
#include "widgets/InkControl.h"
#include "widgets/PageSelector.h"
#include "widgets/PostListView.h"
#include "workspace/BillingEntryDialog.h"
#include "workspace/InfoPage.h"
#include "workspace/SectionPage.h"
#include "widgets/Text.h"
#include "workspace/TicketWindow.h"

namespace DorvexMobile::test {
namespace {

QAccessibleInterface* Of(QObject* object) { return QAccessible::queryAccessibleInterface(object); }

QStringList Names(QAccessibleInterface* parent, int count) {
    QStringList names;
    for (int i = 0; i < count; ++i) names << parent->child(i)->text(QAccessible::Name);
    return names;
}

TEST(TicketListReading, EachRowIsAListItemNamedWithWhatItShows) {
    LocalDesk desk;
    desk.AddTickets(LocalDesk::DefaultTickets(dvx::Now()));
    desk.LogIn();
    auto window = desk.OpenWindow();
    window->show();
    desk.Load(*window);
    TicketView* list = window->List();
    ASSERT_GE(list->Count(), 3);
    list->Row(0)->bold = true;
    list->Row(1)->flags = kRowMarkedForDeletion;

    QAccessibleInterface* reader = Of(list);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->role(), QAccessible::List);
    EXPECT_EQ(reader->text(QAccessible::Name), QStringLiteral("Tickets"));
    for (int i = 0; i < list->Count(); ++i) {
        QAccessibleInterface* item = reader->child(i);
        ASSERT_TRUE(item) << i;
        EXPECT_EQ(item->role(), QAccessible::ListItem);
        const TicketListItemData& row = *list->Row(i);
        const QString name = item->text(QAccessible::Name);
        EXPECT_EQ(name, RowReading(row, list->SortColumn(), TimeText::Now()));
        // What a sighted user reads on the row, in its order.
        const QString sortValue = SortValueOf(row, list->SortColumn(), TimeText::Now()).text;
        ASSERT_FALSE(sortValue.isEmpty());
        const QStringList seen{ToQString(row.fullname), TimeText::Date(row.dateline), sortValue, ToQString(row.subject)};
        EXPECT_TRUE(name.startsWith(seen.join(QStringLiteral(", ")))) << name.toStdString();
    }
    EXPECT_TRUE(reader->child(0)->text(QAccessible::Name).contains(QStringLiteral(", new")));
    EXPECT_TRUE(reader->child(1)->text(QAccessible::Name).endsWith(QStringLiteral(", marked for deletion")));

    list->setFocus();
    list->SelectRow(2);
    EXPECT_TRUE(reader->child(2)->state().selected);
    QTest::keyClick(list, Qt::Key_End);
    EXPECT_TRUE(reader->child(list->Count() - 1)->state().selected);
    EXPECT_FALSE(reader->child(2)->state().selected);
}

class TicketWindowReading : public ::testing::Test {
protected:
    void SetUp() override {
        desk.AddTickets(LocalDesk::DefaultTickets(dvx::Now()));
        desk.LogIn();
        ASSERT_TRUE(dvx::Settings::WriteNumber(dvx::Settings::kPostsPerPage, 5));
        desk.MakeCurrent(103);
    }
    void AddEntries(int posts) {
        std::string sql = "BEGIN;"
                          "INSERT INTO notes VALUES (103,1,1167696300,'Dana','Called the bank.','ticketnote');"
                          "INSERT INTO billing VALUES (103,1,1167696300,'Dana',75,60,'Phone call');";
        for (int i = 1; i <= posts; ++i)
            sql += "INSERT INTO ticketposts VALUES (103," + std::to_string(103000 + i) +
                   ",1167696300,'2 Jan 2007','Carla Chen','carla@example.com',0,0,0,0,1,0,0,'Post " +
                   std::to_string(i) + ".');";
        desk.Exec(sql + "COMMIT;");
    }
    std::unique_ptr<TicketWindow> Open(int command) {
        auto w = std::make_unique<TicketWindow>(desk.host, command, nullptr, 1);
        w->resize(480, 800);
        w->show();
        w->activateWindow();
        QCoreApplication::processEvents();
        return w;
    }

    LocalDesk desk;
};

TEST_F(TicketWindowReading, ThePostListExposesNotesBillingEntriesAndPostsWithHeaderAndText) {
    AddEntries(12);
    auto w = Open(Command::OpenInfo);
    TicketPostListView* list = w->Info()->List();
    QAccessibleInterface* reader = Of(list);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->role(), QAccessible::List);
    ASSERT_EQ(list->Count(), 7);  // the note, the billing entry, five posts
    ASSERT_GE(reader->childCount(), 7);
    const struct {
        const char* namePart;
        const char* text;
    } entries[] = {
        {"Note: Dana - 2 Jan 2007 0:05 AM", "Called the bank."},
        {"Billing: Dana - 2 Jan 2007 0:05 AM. Worked: 75 mins (1.25 hrs); Billable: 1 hr", "Phone call"},
        {"Carla Chen, carla@example.com, USER, 2 Jan 2007", "Post 1."},
    };
    for (int i = 0; i < 3; ++i) {
        QAccessibleInterface* item = reader->child(i);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->role(), QAccessible::ListItem);
        EXPECT_TRUE(item->text(QAccessible::Name).contains(QString::fromUtf8(entries[i].namePart)))
            << item->text(QAccessible::Name).toStdString();
        EXPECT_EQ(item->text(QAccessible::Description), QString::fromUtf8(entries[i].text));
        EXPECT_EQ(reader->indexOfChild(item), i);
    }
    EXPECT_FALSE(reader->child(0)->rect().isEmpty());

    EXPECT_FALSE(reader->child(0)->state().focused);
    list->setFocus();
    EXPECT_TRUE(reader->child(0)->state().focused);
    // A page down reads on from the entry now at the top.
    w->resize(480, 300);
    QTest::keyClick(list, Qt::Key_Down);
    const int current = list->CurrentEntry();
    ASSERT_GT(current, 0);
    EXPECT_TRUE(reader->child(current)->state().focused);
    EXPECT_FALSE(reader->child(0)->state().focused);
    EXPECT_TRUE(reader->child(list->Count() - 1)->state().offscreen);
}

TEST_F(TicketWindowReading, ThePageStripExposesItsPagesAndTheCurrentOne) {
    AddEntries(12);
    auto w = Open(Command::OpenInfo);
    ASSERT_TRUE(w->Info()->SelectorVisible());
    PageSelector* strip = w->Info()->Selector();
    QAccessibleInterface* reader = Of(strip);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->role(), QAccessible::PageTabList);
    EXPECT_EQ(reader->text(QAccessible::Value), QStringLiteral("Page 1 of 3"));
    EXPECT_EQ(Names(reader, 3), (QStringList{"Page 1", "Page 2", "Page 3"}));
    EXPECT_EQ(reader->child(0)->role(), QAccessible::PageTab);
    EXPECT_TRUE(reader->child(0)->state().selected);
    EXPECT_FALSE(reader->child(1)->state().selected);

    QAccessibleActionInterface* press = reader->child(2)->actionInterface();
    ASSERT_TRUE(press);
    press->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(w->Info()->CurrentPage(), 3);
    EXPECT_EQ(reader->text(QAccessible::Value), QStringLiteral("Page 3 of 3"));
    // Shortened, the strip reads as it shows: the first page, "<" and the run from the selected one.
    EXPECT_EQ(Names(reader, 3), (QStringList{"Page 1", "Previous page", "Page 3"}));
    EXPECT_TRUE(reader->child(2)->state().selected);
}

TEST_F(TicketWindowReading, TheSectionStackExposesEachSectionWithItsTitleAndState) {
    auto w = Open(Command::OpenReply);
    DialogListCtrl* stack = w->ReplyPage()->Stack();
    QAccessibleInterface* reader = Of(stack);
    ASSERT_TRUE(reader);
    EXPECT_EQ(Names(reader, 5),
              (QStringList{"Send Reply", "Properties", "Add Note", "Attach File", "Attach Handwriting"}));
    QAccessibleInterface* first = reader->child(0);
    QAccessibleInterface* second = reader->child(1);
    EXPECT_TRUE(first->state().expandable);
    EXPECT_TRUE(first->state().expanded);
    EXPECT_TRUE(second->state().collapsed);
    // The open section's form follows the headers as a widget of its own.
    EXPECT_GE(reader->indexOfChild(Of(stack->Form(0))), 5);

    ASSERT_TRUE(second->actionInterface());
    second->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(stack->IsOpen(1));
    EXPECT_TRUE(second->state().expanded);
    // The arrows on the stack move the focus from header to header.
    stack->CloseSection(1);
    stack->setFocus();
    EXPECT_TRUE(second->state().focused);
    QTest::keyClick(stack, Qt::Key_Down);
    EXPECT_TRUE(reader->child(2)->state().focused);
    EXPECT_FALSE(second->state().focused);
}

// Every field a user types into or draws on, in every window and dialog, has a name, or a label
// that names it (a drop-down list is read by its label and its value).
TEST_F(TicketWindowReading, EveryInputFieldHasAName) {
    auto w = Open(Command::OpenInfo);
    tagBILLABLE entry;
    BillingEntryDialog billing(desk.host, entry);
    SettingsSheet sheet(nullptr, desk.host, nullptr);
    auto main = desk.OpenWindow();
    main->Search()->Open();
    const std::pair<const char*, QWidget*> windows[] = {
        {"ticket window", w.get()}, {"billing entry", &billing}, {"settings", &sheet}, {"main window", main.get()}};
    int fields = 0;
    for (const auto& [what, window] : windows) {
        QList<QWidget*> inputs;
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            const bool input = qobject_cast<QLineEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget) ||
                               qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractSpinBox*>(widget) ||
                               qobject_cast<InkControl*>(widget);
            // The line edit inside a drop-down list or a number box is read through its owner.
            QWidget* owner = widget->parentWidget();
            if (input && !qobject_cast<QComboBox*>(owner) && !qobject_cast<QAbstractSpinBox*>(owner)) inputs << widget;
        }
        for (QWidget* input : inputs) {
            QAccessibleInterface* reader = Of(input);
            ASSERT_TRUE(reader);
            EXPECT_TRUE(!reader->text(QAccessible::Name).isEmpty() || !reader->relations(QAccessible::Label).isEmpty())
                << what << ": " << input->metaObject()->className() << " " << input->objectName().toStdString();
            ++fields;
        }
    }
    EXPECT_GE(fields, 20);
}

}  // namespace
}  // namespace DorvexMobile::test
