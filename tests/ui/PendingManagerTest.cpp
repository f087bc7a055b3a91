/*
 * Tests of the pending-change manager. Each test writes changes into the default database with
 * Queue, which calls StoreChange. Open then shows the manager over the LocalDesk host. The tests
 * check its rows, columns, sorting, the delete question and its outcome boxes, and its close
 * commands. Answers for the host's boxes are queued before a command is dispatched, and the host
 * records every box it shows, so both the answers and the boxes can be checked afterwards. The
 * last test opens the manager from the main window, once by shortcut and once by command, and
 * checks that the window's list reloads after a deletion mark is removed.
 */
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QMenu>
#include <QScreen>
#include <QTest>

#include "DialogDriver.h"
#include "ImportHold.h"
#include "UiTestSupport.h"
#include "app/ChangesBeingSent.h"
#include "core/Settings.h"
#include "settings/PendingChangeManager.h"
#include "settings/SettingsIds.h"
#include "widgets/SoftKeyBar.h"
#include "shell/Ids.h"
#include "shell/MainWindow.h"
#include "shell/TicketListItemData.h"
#include "shell/TicketListLoader.h"
#include "shell/TicketView.h"
#include "store/ChangeQueue.h"
#include "store/DatabaseLifecycle.h"
#include "store/OutboxFile.h"
#include "store/SQLiteTickets.h"

namespace DorvexMobile::test {
namespace {

using dvx::MessageAnswer;
namespace Keys = SettingsIds::Command;

// Builders for queued changes. Each sets only the fields the assertions rely on: the ticket, plus
// the text, billing id or property type and value.
tagREPLY Reply(std::int32_t ticket, const char16_t* text) {
    tagREPLY r;
    r.ticketid = ticket;
    r.contents = text;
    return r;
}
tagNEWNOTE Note(std::int32_t ticket, const char16_t* text) {
    tagNEWNOTE n;
    n.ticketid = ticket;
    n.contents = text;
    return n;
}
tagBILLABLE Billing(std::int32_t ticket, std::int32_t billingid, const char16_t* notes) {
    tagBILLABLE b;
    b.ticketid = ticket;
    b.billingid = billingid;
    b.notes = notes;
    return b;
}
tagPROPCHANGE Prop(std::int32_t ticket, std::int32_t type, std::int32_t data) {
    tagPROPCHANGE p;
    p.ticketid = ticket;
    p.type = type;
    p.data = data;
    return p;
}
tagDELETE Deletion(std::int32_t ticket) {
    tagDELETE d;
    d.ticketid = ticket;
    return d;
}

// Fixture. Every test starts from the default demo tickets plus two more, with a fresh manager
// made by Open.
class PendingManagerTest : public ::testing::Test {
protected:
    // Tickets 9 and 10 have plain numeric ids. This lets the sort test show that ids compare as
    // text: "10" comes before "9" because '1' sorts before '9'.
    void SetUp() override {
        const std::int64_t now = std::time(nullptr);
        std::vector<DemoTicket> tickets = LocalDesk::DefaultTickets(now);
        tickets.push_back({9, "9", 1, 1, 1, 5, "Nine", "Ninth", now, now, 0, "Nine"});
        tickets.push_back({10, "10", 1, 1, 1, 5, "Ten", "Tenth", now, now, 0, "Ten"});
        desk.AddTickets(tickets);
    }
    // Each call opens its own connection, so a change queued after Open lands in the database
    // under a list that is already filled. ASSERT_TRUE here returns only from this helper; the
    // calling test keeps running.
    void Queue(const PendingChange& change) {
        SQLiteTickets connection;
        ASSERT_TRUE(connection.Open(DefaultDatabasePath()));
        ASSERT_TRUE(StoreChange(change, connection));
    }
    // Replaces any earlier manager, so DoneAndOkClose gets a fresh, visible one for each command.
    PendingChangeManager& Open() {
        manager = std::make_unique<PendingChangeManager>(nullptr, desk.host);
        manager->resize(480, 800);
        manager->show();
        return *manager;
    }
    // "Ticket ID|Action Type|Data" of every row in order.
    QStringList Rows() const {
        QStringList rows;
        for (int i = 0; i < manager->List()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* row = manager->List()->topLevelItem(i);
            rows << row->text(0) + "|" + row->text(1) + "|" + row->text(2);
        }
        return rows;
    }
    // The selection is cleared first, so the given indexes become the whole selection. Indexes
    // follow the current display order, after sorting.
    void Select(std::initializer_list<int> indexes) {
        manager->List()->clearSelection();
        for (int index : indexes) manager->List()->topLevelItem(index)->setSelected(true);
    }
    // Counts exact matches among all recorded boxes, so a test can require a message to appear
    // exactly once.
    int Boxes(std::u16string_view text) const {
        int count = 0;
        for (const auto& box : desk.host.Boxes()) count += box.text.View() == text ? 1 : 0;
        return count;
    }

    // Declared before manager, so the manager is destroyed first while the desk's host it uses is
    // still alive.
    LocalDesk desk;
    std::unique_ptr<PendingChangeManager> manager;
};

// Exact texts compared in full, including the double spaces after each sentence.
const char16_t kSure[] = u"Are you sure you wish to delete the selected items?  This process is irreversible!";
const char16_t kAllDeleted[] = u"All selected items were successfully deleted.";
const char16_t kSomeLeft[] =
    u"One or more items were unable to be deleted.  Your database may still contain some items you attempted to "
    u"delete.";

// Rows sort by ticket id text, so the reply for missing ticket 4242, whose id is empty, comes
// first. Within ABC-101 the order is Reply, Note, Delete, even though the deletion mark was queued
// first. Data is cut at 25 characters: the 26-character reply shows its first 25 plus "...", while
// the 25-character reply shows whole.
TEST_F(PendingManagerTest, ATicketWithAReplyANoteAndADeletionMarkGivesThreeRows) {
    Queue(Deletion(101));
    Queue(Note(101, u"Called the customer back"));
    Queue(Reply(101, u"exactly twenty-six chars!!"));
    Queue(Reply(102, u"exactly twenty-five chars"));
    Queue(Reply(4242, u"the ticket is gone"));  // not in tickets: an empty id
    Open();
    EXPECT_EQ(Rows().join("\n").toStdString(),
              "|Reply|the ticket is gone\n"
              "ABC-101|Reply|exactly twenty-six chars!...\n"
              "ABC-101|Note|Called the customer back\n"
              "ABC-101|Delete|n/a\n"
              "ABC-102|Reply|exactly twenty-five chars");
    auto* row = static_cast<PendingChangeItem*>(manager->List()->topLevelItem(1));
    EXPECT_EQ(row->Entry().ticketid, 101);
    EXPECT_EQ(row->Entry().action, ACTION_REPLY);
    EXPECT_TRUE(desk.host.Boxes().empty());
}

// The first two columns each take a quarter of the viewport and the third takes the rest. For
// example, a 400-pixel viewport gives 100, 100 and 200. The checks run at three window sizes so
// the widths must follow each resize.
TEST_F(PendingManagerTest, ColumnsHeadersAndWidths) {
    Queue(Deletion(101));
    Open();
    QTreeWidget* list = manager->List();
    EXPECT_EQ(manager->objectName(), "id199");
    EXPECT_EQ(list->objectName(), "id1065");
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    QStringList headers;
    for (int c = 0; c < 3; ++c) headers << list->headerItem()->text(c);
    EXPECT_EQ(headers.join("|"), "Ticket ID|Action Type|Data");
    const QTreeWidgetItem* row = list->topLevelItem(0);
    EXPECT_EQ(row->textAlignment(0) & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    EXPECT_EQ(row->textAlignment(1) & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(row->textAlignment(2) & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    for (QSize size : {QSize(480, 800), QSize(240, 320), QSize(1200, 700)}) {
        manager->resize(size);
        QCoreApplication::processEvents();
        const int width = list->viewport()->width();
        EXPECT_EQ(list->columnWidth(0), width / 4) << size.width();
        EXPECT_EQ(list->columnWidth(1), width / 4) << size.width();
        EXPECT_EQ(list->columnWidth(0) + list->columnWidth(1) + list->columnWidth(2), width) << size.width();
    }
    EXPECT_EQ(manager->Keys()->Key(Keys::DeleteKey)->text(), "Delete");
    EXPECT_EQ(manager->Keys()->Key(Keys::Cancel)->text(), "Done");
}

// Clicking the action header sorts Delete, Propchange, Reply. A second click on the same header
// keeps ascending order. The data sort puts "Priority" after "n/a" and "nine", so upper case is
// not ordered ahead of lower case.
TEST_F(PendingManagerTest, TicketIdsSortAsTextAndAnyHeaderSorts) {
    Queue(Reply(9, u"nine"));
    Queue(Deletion(10));
    Queue(Prop(101, PROPERTY_PRIORITY, 2));
    Open();
    EXPECT_EQ(Rows().join("\n").toStdString(), "10|Delete|n/a\n9|Reply|nine\nABC-101|Propchange|Priority");
    manager->List()->header()->sectionClicked(1);
    EXPECT_EQ(Rows().join("\n").toStdString(), "10|Delete|n/a\nABC-101|Propchange|Priority\n9|Reply|nine");
    // Ascending again, not reversed.
    manager->List()->header()->sectionClicked(1);
    EXPECT_EQ(Rows().first().toStdString(), "10|Delete|n/a");
    manager->List()->header()->sectionClicked(2);
    EXPECT_EQ(Rows().join("\n").toStdString(), "10|Delete|n/a\n9|Reply|nine\nABC-101|Propchange|Priority");
}

// With nothing selected, the delete command is still handled, but no question is asked and no row
// goes.
TEST_F(PendingManagerTest, DeleteWithNothingSelectedAsksNothing) {
    Queue(Deletion(101));
    Open();
    manager->List()->clearSelection();
    EXPECT_TRUE(manager->Dispatch(Keys::DeleteKey));
    EXPECT_TRUE(desk.host.Boxes().empty());
    EXPECT_EQ(manager->List()->topLevelItemCount(), 1);
}

// Answering No leaves both the list row and the row in the deletes table.
TEST_F(PendingManagerTest, AnsweringNoDeletesNothing) {
    Queue(Deletion(101));
    Open();
    Select({0});
    desk.host.QueueAnswer(MessageAnswer::No);
    EXPECT_TRUE(manager->Dispatch(Keys::DeleteKey));
    EXPECT_EQ(desk.host.Boxes().size(), 1u);
    EXPECT_EQ(desk.host.Boxes()[0].title, u"Alert");
    EXPECT_EQ(desk.host.Boxes()[0].icon, dvx::MessageIcon::Exclamation);
    EXPECT_EQ(desk.host.Boxes()[0].buttons, dvx::MessageButtons::YesNo);
    EXPECT_EQ(manager->List()->topLevelItemCount(), 1);
    EXPECT_EQ(desk.Count("SELECT count(*) FROM deletes"), 1);
}

// Rows 0 and 3 are the status change and the second billing entry. Only those two are removed, so
// removal tells apart billing entries of one ticket and property changes of one ticket.
// DeleteItem, the command the context menu carries, deletes just as DeleteKey does. A zero
// wait-cursor depth means every begin had its end.
TEST_F(PendingManagerTest, BillingAndPropertyDeletionsRemoveOnlyTheirOwnRows) {
    Queue(Billing(101, 1, u"first visit"));
    Queue(Billing(101, 2, u"second visit"));
    Queue(Prop(101, PROPERTY_STATUS, 2));
    Queue(Prop(101, PROPERTY_OWNER, 5));
    Open();
    ASSERT_EQ(Rows().join("\n").toStdString(),
              "ABC-101|Propchange|Status\nABC-101|Propchange|Owner\nABC-101|Billing|first visit\n"
              "ABC-101|Billing|second visit");
    Select({0, 3});
    desk.host.QueueAnswer(MessageAnswer::Yes);
    ASSERT_TRUE(manager->Dispatch(Keys::DeleteItem));
    ASSERT_TRUE(WaitForQueueWrites());
    EXPECT_EQ(Rows().join("\n").toStdString(), "ABC-101|Propchange|Owner\nABC-101|Billing|first visit");
    EXPECT_EQ(desk.Count("SELECT count(*) FROM billable WHERE billingid=1"), 1);
    EXPECT_EQ(desk.Count("SELECT count(*) FROM billable"), 1);
    EXPECT_EQ(desk.Count("SELECT count(*) FROM propchanges WHERE type=0"), 1);
    EXPECT_EQ(desk.Count("SELECT count(*) FROM propchanges"), 1);
    EXPECT_EQ(Boxes(kSure), 1);
    EXPECT_EQ(Boxes(kAllDeleted), 1);
    EXPECT_EQ(desk.host.Boxes().back().title, u"Information");
    EXPECT_EQ(manager->Deleted(), 2);
    EXPECT_EQ(desk.host.WaitCursorDepth(), 0);
}

// The replies for 101 and 103 changed after the list was filled. Deleting all three removes only
// 102. The two failures lead to a single Error box and no success box, and Deleted counts 1.
TEST_F(PendingManagerTest, FailuresAreCountedAndReportedOnce) {
    Queue(Reply(101, u"first"));
    Queue(Reply(102, u"second"));
    Queue(Reply(103, u"third"));
    Open();
    // Meanwhile a terminal queued new replies for two of them: those are not the rows shown.
    Queue(Reply(101, u"first, newer"));
    Queue(Reply(103, u"third, newer"));
    Select({0, 1, 2});
    desk.host.QueueAnswer(MessageAnswer::Yes);
    ASSERT_TRUE(manager->Dispatch(Keys::DeleteKey));
    ASSERT_TRUE(WaitForQueueWrites());
    EXPECT_EQ(Rows().join("\n").toStdString(), "ABC-101|Reply|first\nABC-103|Reply|third");
    EXPECT_EQ(Boxes(kSomeLeft), 1);
    EXPECT_EQ(Boxes(kAllDeleted), 0);
    EXPECT_EQ(desk.host.Boxes().back().title, u"Error");
    EXPECT_EQ(desk.Count("SELECT count(*) FROM replies"), 2);
    EXPECT_EQ(manager->Deleted(), 1);
}

// While a synchronisation's upload carries a row, the manager shows it as being sent by that
// process and does not delete it, nor say it did; a row the upload does not carry goes as ever.
TEST_F(PendingManagerTest, ARowAnUploadCarriesIsShownAsBeingSentAndStays) {
    Queue(Reply(101, u"carried"));
    Queue(Note(101, u"not carried"));
    OutboxEntry carried;
    carried.change = Reply(101, u"carried");
    carried.sentAt = std::time(nullptr);
    ASSERT_TRUE(OutboxFile(DefaultDatabasePath()).Save({carried}));
    dvx::test::ImportHold sync(DefaultDatabasePath().ToUtf8(), dvx::test::ImportHold::Kind::LockOnly);
    ASSERT_TRUE(sync.Holding());
    const QString process = QString::number(sync.Pid());
    Open();
    ASSERT_EQ(Rows().join("\n"),
              "ABC-101|Reply, being sent (process " + process + ")|carried\nABC-101|Note|not carried");
    EXPECT_EQ(manager->Row(0)->toolTip(2), "being sent (process " + process + ")");
    Select({0, 1});
    desk.host.QueueAnswer(MessageAnswer::Yes);
    ASSERT_TRUE(manager->Dispatch(Keys::DeleteKey));
    ASSERT_TRUE(WaitForQueueWrites());
    EXPECT_EQ(Rows().join("\n"), "ABC-101|Reply, being sent (process " + process + ")|carried");
    EXPECT_EQ(Boxes(BeingSentText(sync.Pid()).View()), 1);
    EXPECT_EQ(Boxes(kAllDeleted), 0);
    EXPECT_EQ(desk.Count("SELECT count(*) FROM replies"), 1);
    EXPECT_EQ(desk.Count("SELECT count(*) FROM newnotes"), 0);
    EXPECT_EQ(manager->Deleted(), 1);
}

// The menu has a single entry, and its data is the DeleteItem command id that the manager
// dispatches.
TEST_F(PendingManagerTest, TheContextMenuHoldsDelete) {
    Queue(Deletion(101));
    Open();
    dvx::AutoMenuPtr menu = manager->BuildContextMenu();
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "Delete");
    EXPECT_EQ(menu->actions()[0]->data().toInt(), Keys::DeleteItem);
    EXPECT_EQ(menu->objectName(), "menu202");
}

// When the database path cannot be opened, the list stays empty and exactly one box names the
// path.
TEST_F(PendingManagerTest, ADatabaseThatCannotBeOpenedLeavesTheListEmpty) {
    dvx::Settings::WriteString(dvx::Settings::kDatabasePath, u"/no/such/folder/dm.db");
    Open();
    EXPECT_EQ(manager->List()->topLevelItemCount(), 0);
    ASSERT_EQ(desk.host.Boxes().size(), 1u);
    EXPECT_TRUE(desk.host.Boxes()[0].text.View().starts_with(u"Couldn't open database file '/no/such/folder/dm.db'."));
}

// Cancel and Ok both hide the manager. An unknown command is reported as not handled.
TEST_F(PendingManagerTest, DoneAndOkClose) {
    for (int command : {Keys::Cancel, Keys::Ok}) {
        Open();
        EXPECT_TRUE(manager->Dispatch(command));
        EXPECT_FALSE(manager->isVisible()) << command;
    }
    EXPECT_FALSE(manager->Dispatch(4242));
}

// ---- opened from the main window ----

TEST_F(PendingManagerTest, TheWindowOpensItAndReloadsAfterADeletionMarkIsThrownAway) {
    // The ticket starts marked for deletion in the main window's list. The first opening, by
    // Ctrl+Shift+M, checks that the manager covers the window, stays inside the available screen
    // and is parented to the window.
    Queue(Deletion(104));
    std::unique_ptr<MainWindow> window = desk.OpenWindow();
    window->show();
    desk.Load(*window);
    const int row = window->List()->FindRow(104);
    ASSERT_GE(row, 0);
    ASSERT_EQ(window->List()->Row(row)->flags, std::uint32_t{kRowMarkedForDeletion});

    int shown = 0;
    WhenShown<PendingChangeManager>([&](PendingChangeManager& opened) {
        ++shown;
        // Over the window, cut where the window's own frame reaches past the test screen.
        EXPECT_EQ(opened.pos(), window->pos());
        EXPECT_EQ(opened.width(), window->width());
        EXPECT_LE(opened.height(), window->height());
        EXPECT_TRUE(opened.screen()->availableGeometry().contains(opened.frameGeometry()));
        EXPECT_EQ(opened.parentWidget(), window.get());
        opened.Dispatch(Keys::Cancel);
    });
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(WaitFor([&] { return shown == 1; }));

    int finished = 0;
    QObject::connect(window->Loader(), &TicketListLoader::Finished, [&] { ++finished; });
    desk.host.QueueAnswer(MessageAnswer::Yes);
    WhenShown<PendingChangeManager>([&](PendingChangeManager& opened) {
        ++shown;
        opened.List()->topLevelItem(0)->setSelected(true);
        opened.Dispatch(Keys::DeleteKey);
        EXPECT_TRUE(WaitForQueueWrites());
        opened.Dispatch(Keys::Cancel);
    });
    // shown is already 2 when Dispatch returns, so the manager ran and closed inside this call.
    ASSERT_TRUE(window->Dispatch(Command::ManageDatabase));
    EXPECT_EQ(shown, 2);
    // Row flags are read only after a reload has finished and no loader is running. processEvents
    // lets queued list updates apply.
    ASSERT_TRUE(WaitFor([&] { return finished > 0 && window->Loader()->Running() == 0; }));
    QCoreApplication::processEvents();
    const int again = window->List()->FindRow(104);
    ASSERT_GE(again, 0);
    EXPECT_EQ(window->List()->Row(again)->flags & kRowMarkedForDeletion, 0u);
    EXPECT_FALSE(BoxShown(desk.host, u"Failed to create dialog!"));
}

}  // namespace
}  // namespace DorvexMobile::test
