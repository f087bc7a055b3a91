// The forms of the ticket window over a real database: what each one queues, the save sequences
// of the Reply, Release and Forward pages, refilling on every showing, the attached file and the
// handwriting pane with real PNG files, the Billing page, and the ticket list following a saved
// property change.
#include <gtest/gtest.h>
#include <png.h>

#include <QApplication>
#include <QFileDialog>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <sstream>

#include "UiTestSupport.h"
#include "transport/RequestBody.h"
#include "cli/Command.h"
#include "cli/Terminal.h"
#include "core/Settings.h"
#include "core/TimeFormat.h"
#include "exchange/AttachmentFolder.h"
#include "exchange/SyncStatus.h"
#include "exchange/XMLMgr.h"
#include "shell/Ids.h"
#include "shell/ListFont.h"
#include "shell/MainWindow.h"
#include "shell/TicketListItemData.h"
#include "shell/TicketView.h"
#include "store/DatabaseLifecycle.h"
#include "store/SQLiteStatement.h"
#include "store/SQLiteTickets.h"
#include "store/TicketListQuery.h"
#include "store/TicketQueries.h"
#include "widgets/DialogListCtrl.h"
#include "widgets/InkControl.h"
#include "workspace/AttachFileSection.h"
#include "workspace/BillingEntryDialog.h"
#include "workspace/BillingPage.h"
#include "workspace/CurrentTicket.h"
#include "workspace/ForwardPage.h"
#include "workspace/HandwritingSection.h"
#include "workspace/NoteSection.h"
#include "shell/OpenTicketWindow.h"
#include "workspace/PageFlags.h"
#include "workspace/PropertiesSection.h"
#include "workspace/ReplyTextSection.h"
#include "workspace/SectionPage.h"
#include "workspace/TicketWindow.h"

namespace DorvexMobile::test {
namespace {

namespace W = Workspace;
using W::BillingTab;
using W::ForwardTab;
using W::InfoTab;
using W::ReleaseTab;
using W::ReplyTab;

constexpr int kTicket = 103;  // department 2, status 1, priority 1, owner 7

// Writes size 'x' bytes and returns the path as a string so the call can sit in a case table; the
// stream flushes and closes when it leaves scope at the return.
std::string WriteFile(const std::filesystem::path& path, std::size_t size) {
    std::ofstream out(path, std::ios::binary);
    const std::string bytes(size, 'x');
    out << bytes;
    return path.string();
}

// A file of that size without writing it: the sizes of 4 GiB and more need no disk.
std::string SparseFile(const std::filesystem::path& path, std::uintmax_t size) {
    // resize_file needs an existing file, so an empty one is created and closed first; the
    // extension then reads as zeros.
    std::ofstream(path, std::ios::binary).close();
    std::filesystem::resize_file(path, size);
    return path.string();
}

class TicketFormsTest : public ::testing::Test {
protected:
    // Every test starts with the default tickets, a login and ticket 103 loaded into
    // CurrentTicket; the windows Open makes are given no ticket id of their own.
    void SetUp() override {
        desk.AddTickets(LocalDesk::DefaultTickets(dvx::Now()));
        desk.LogIn();
        SQLiteTickets connection;
        ASSERT_TRUE(connection.Open(DefaultDatabasePath()));
        CurrentTicket current;
        ASSERT_TRUE(LoadTicket(connection, kTicket, *current));
    }

    // Opens a TicketWindow on the command's page at 480 by 800 and records each list-follower call
    // in followed; processEvents lets the showing finish before the test touches any widget.
    std::unique_ptr<TicketWindow> Open(int command) {
        auto window = std::make_unique<TicketWindow>(desk.host, command, nullptr, 1);
        window->resize(480, 800);
        window->show();
        window->SetListFollower([this](std::int32_t id, int mask, std::int32_t value) {
            followed.push_back({id, mask, value});
        });
        QCoreApplication::processEvents();
        return window;
    }
    // A key of the shown bar, and whatever it queues written.
    static void Press(TicketWindow& window, int command) {
        window.ShownBar()->Key(command)->click();
        EXPECT_TRUE(WaitForQueueWrites());
    }
    static SectionPage& Reply(TicketWindow& window) { return *window.ReplyPage(); }

    // One call of the list follower: the ticket, a mask for the property changed and its new
    // value; the defaulted == lets whole vectors be compared.
    struct Followed {
        std::int32_t ticketid;
        int mask;
        std::int32_t value;
        bool operator==(const Followed&) const = default;
    };
    LocalDesk desk;
    std::vector<Followed> followed;
};

// ---- reply, note and forward ----

TEST_F(TicketFormsTest, TextsWithQuotesAreQueuedAsTypedAndShownAgainOnTheNextOpening) {
    // Quotes plus a complete SQL statement: stored verbatim, they show that typed texts reach the
    // rows as values and are never run.
    const QString tricky = QStringLiteral("don't 'quote' me'); DELETE FROM tickets; --");
    {
        auto window = Open(Command::OpenReply);
        Reply(*window).ReplyText()->Edit()->setPlainText(tricky);
        Reply(*window).Note()->Edit()->setPlainText(tricky);
        Press(*window, Command::Ok);
        // A hidden window means the save went through and the page closed.
        EXPECT_FALSE(window->isVisible());
    }
    {
        auto window = Open(Command::OpenForward);
        window->Forward()->Address()->setText(QStringLiteral("o'neil@example.com"));
        window->Forward()->Text()->setPlainText(tricky);
        Press(*window, Command::Ok);
        EXPECT_FALSE(window->isVisible());
    }
    // The expected rows: the typed text unchanged, note type 0 and quote 0 for choices left alone,
    // and still 5 tickets, so the DELETE inside the text never ran.
    const std::string typed = tricky.toStdString();
    struct Case {
        const char* sql;
        std::string stored;
    } cases[] = {
        {"SELECT contents FROM replies WHERE ticketid=103", typed},
        {"SELECT contents FROM newnotes WHERE ticketid=103", typed},
        {"SELECT type FROM newnotes WHERE ticketid=103", "0"},
        {"SELECT fwdto FROM forward WHERE ticketid=103", "o'neil@example.com"},
        {"SELECT contents FROM forward WHERE ticketid=103", typed},
        {"SELECT quote FROM forward WHERE ticketid=103", "0"},
        {"SELECT count(*) FROM tickets", "5"},
    };
    for (const Case& c : cases) EXPECT_EQ(QueryText(c.sql), c.stored) << c.sql;
    // No box was shown at any step.
    EXPECT_TRUE(desk.host.Boxes().empty());

    // This third window reads the rows the first two wrote.
    auto window = Open(Command::OpenReply);
    EXPECT_EQ(Reply(*window).ReplyText()->Edit()->toPlainText(), tricky);
    EXPECT_EQ(Reply(*window).Note()->Edit()->toPlainText(), tricky);
    // The first showing puts the caret after the stored text's last character.
    EXPECT_EQ(Reply(*window).ReplyText()->Edit()->textCursor().position(), tricky.size());
    // Section 0 of the page's stack is open on a fresh showing.
    EXPECT_TRUE(Reply(*window).Stack()->IsOpen(0));
    // The Forward page fills when it is shown, from the row the second window wrote.
    window->ShowPage(ForwardTab);
    EXPECT_EQ(window->Forward()->Address()->text(), QStringLiteral("o'neil@example.com"));
    EXPECT_EQ(window->Forward()->Text()->toPlainText(), tricky);
    // Filling from the database is never an edit.
    EXPECT_EQ(PageFlag(&Reply(*window), kModifiedFlag), 0);
    EXPECT_EQ(PageFlag(Reply(*window).Note(), kModifiedFlag), 0);
    EXPECT_EQ(PageFlag(window->Forward(), kModifiedFlag), 0);
}

// Each pass opens a new window, types a reply and clicks UserNote; the second reply overwrites the
// first row instead of adding one.
TEST_F(TicketFormsTest, ASecondReplyReplacesTheFirstAndAUserNoteOpensChecked) {
    for (const char* text : {"first answer", "second answer"}) {
        auto window = Open(Command::OpenReply);
        Reply(*window).ReplyText()->Edit()->setPlainText(QString::fromLatin1(text));
        Reply(*window).Note()->UserNote()->click();
        Press(*window, Command::Ok);
    }
    EXPECT_EQ(desk.Count("SELECT count(*) FROM replies"), 1);
    EXPECT_EQ(QueryText("SELECT contents FROM replies"), "second answer");
    // Type 1 is what a clicked UserNote stores, against the default 0.
    EXPECT_EQ(QueryText("SELECT type FROM newnotes"), "1");
    // The Release page shows the same queued note, so its UserNote choice comes back checked.
    auto window = Open(Command::OpenRelease);
    EXPECT_TRUE(window->ReleasePage()->Note()->UserNote()->isChecked());
}

TEST_F(TicketFormsTest, NothingChangedUpdateClosesWithoutWritingButSendStaysOpen) {
    // With no edits, Ok on the Reply and Release pages only closes the window.
    for (int command : {Command::OpenReply, Command::OpenRelease}) {
        auto window = Open(command);
        Press(*window, Command::Ok);
        EXPECT_FALSE(window->isVisible()) << command;
    }
    auto window = Open(Command::OpenForward);
    Press(*window, Command::Ok);
    // Ok on an untouched Forward page leaves the window open, unlike Reply and Release.
    EXPECT_TRUE(window->isVisible());
    // No queue table gained a row and no box was shown, so none of the three presses wrote
    // anything.
    for (const char* table : {"replies", "newnotes", "forward", "propchanges", "billable"})
        EXPECT_EQ(desk.Count(std::string("SELECT count(*) FROM ") + table), 0) << table;
    EXPECT_TRUE(desk.host.Boxes().empty());

    // "Quote Replies" alone is a change worth sending; the command toggles its check mark.
    window->Dispatch(W::Command::QuoteReplies);
    EXPECT_TRUE(window->Forward()->QuoteReplies()->isChecked());
    Press(*window, Command::Ok);
    EXPECT_FALSE(window->isVisible());
    // The single toggle is stored as quote=1.
    EXPECT_EQ(QueryText("SELECT quote FROM forward WHERE ticketid=103"), "1");
}

// Switching pages refills: the stored row wins over unsaved typing, typing stays where nothing
// is stored, and the property boxes show the ticket's values again.
TEST_F(TicketFormsTest, EveryShowingRefillsFromTheDatabase) {
    // A note already stored for 103 with type 0, the ticket note.
    desk.Exec("INSERT INTO newnotes VALUES (103,'stored note',0)");
    auto window = Open(Command::OpenReply);
    SectionPage& page = Reply(*window);
    page.ReplyText()->Edit()->setPlainText(QStringLiteral("typed reply"));
    page.Note()->Edit()->setPlainText(QStringLiteral("typed note"));
    page.Note()->UserNote()->click();
    // Index 2 picks status 3, away from the ticket's status 1.
    page.Properties()->Box(PROPERTY_STATUS)->setCurrentIndex(2);
    // Leaving the page and coming back is what triggers the refill.
    window->ShowPage(InfoTab);
    window->ShowPage(ReplyTab);
    // No reply row exists, so the typed reply survives; the stored note replaces the typed one,
    // and its type 0 checks TicketNote again over the clicked UserNote.
    EXPECT_EQ(page.ReplyText()->Edit()->toPlainText(), QStringLiteral("typed reply"));
    EXPECT_EQ(page.Note()->Edit()->toPlainText(), QStringLiteral("stored note"));
    EXPECT_TRUE(page.Note()->TicketNote()->isChecked());
    // The status box returns to the ticket's status 1 and the department box to department 2,
    // listed second as Billing.
    EXPECT_EQ(page.Properties()->Box(PROPERTY_STATUS)->currentData().toInt(), 1);
    EXPECT_EQ(page.Properties()->Box(PROPERTY_DEPARTMENT)->currentText(), QStringLiteral("Billing"));
}

// dorvex in a terminal queues a reply, a note or a forward while the window shows the ticket:
// the window's save asks before it replaces that one, and No keeps it and the page's edits.
TEST_F(TicketFormsTest, AChangeQueuedElsewhereMeanwhileIsReplacedOnlyOnYes) {
    struct Case {
        const char* table;
        int command;
        const char* elsewhere;
        // edit types text into the page each command opens; question is the box the save must
        // raise.
        std::function<void(TicketWindow&)> edit;
        const char16_t* question;
    } cases[] = {
        {"replies", Command::OpenReply, "INSERT INTO replies VALUES (103,'from the terminal','','')",
         [](TicketWindow& w) { w.ReplyPage()->ReplyText()->Edit()->setPlainText(QStringLiteral("from the window")); },
         u"Another reply has been queued for this ticket since it was shown here. Replace it?"},
        {"newnotes", Command::OpenRelease, "INSERT INTO newnotes VALUES (103,'from the terminal',0)",
         [](TicketWindow& w) { w.ReleasePage()->Note()->Edit()->setPlainText(QStringLiteral("from the window")); },
         u"Another note has been queued for this ticket since it was shown here. Replace it?"},
        {"forward", Command::OpenForward, "INSERT INTO forward VALUES (103,'a@example.com','from the terminal',0)",
         [](TicketWindow& w) { w.Forward()->Text()->setPlainText(QStringLiteral("from the window")); },
         u"Another forward has been queued for this ticket since it was shown here. Replace it?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        const std::string contents = std::string("SELECT contents FROM ") + c.table + " WHERE ticketid=103";
        auto window = Open(c.command);
        c.edit(*window);
        // The row is added after the window was shown and edited, as another writer would add it.
        desk.Exec(c.elsewhere);
        // No keeps the other row: the window stays open with its edits and nothing is written.
        desk.host.QueueAnswer(dvx::MessageAnswer::No);
        Press(*window, Command::Ok);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(desk.host.Boxes().back().text, c.question);
        EXPECT_EQ(QueryText(contents), "from the terminal");
        // Yes replaces the row with the window's text and the page closes.
        desk.host.QueueAnswer(dvx::MessageAnswer::Yes);
        Press(*window, Command::Ok);
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(QueryText(contents), "from the window");
        // What the window wrote itself is no news: a second save asks nothing.
        const std::size_t boxes = desk.host.Boxes().size();
        // The save hid the window; showing it again and saving once more must not ask, because the
        // stored row is now the window's own.
        window->show();
        c.edit(*window);
        Press(*window, Command::Ok);
        EXPECT_EQ(desk.host.Boxes().size(), boxes);
    }
}

// ---- properties ----

TEST_F(TicketFormsTest, ThePropertyBoxesComeFromTheLoginDataWithUnassignedFirst) {
    auto window = Open(Command::OpenRelease);
    PropertiesSection& properties = *window->ReleasePage()->Properties();
    // Collects every item text of a box in order.
    auto items = [](QComboBox* box) {
        QStringList texts;
        for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
        return texts;
    };
    // The owner box starts with the unassigned entry and then the staff of the login data; the
    // other boxes list the login data's departments, statuses and priorities.
    EXPECT_EQ(items(properties.Box(PROPERTY_OWNER)), (QStringList{"- Unassigned -", "Dana Demo"}));
    EXPECT_EQ(items(properties.Box(PROPERTY_DEPARTMENT)), (QStringList{"Support", "Billing", "Sales"}));
    EXPECT_EQ(items(properties.Box(PROPERTY_STATUS)), (QStringList{"Open", "On Hold", "Closed"}));
    EXPECT_EQ(items(properties.Box(PROPERTY_PRIORITY)), (QStringList{"Low", "High"}));
    // Owner 7 is not a staff member of the login data: the box shows nothing.
    EXPECT_EQ(properties.Box(PROPERTY_OWNER)->currentIndex(), -1);
    // Filling the boxes sets no property bits, so nothing counts as changed yet.
    EXPECT_EQ(PageFlag(&properties, kPropertyBitsFlag), 0);
}

TEST_F(TicketFormsTest, PickedPropertiesAreAppliedInOrderAndTheListIsTold) {
    struct Pick {
        int type;
        int index;
    };
    // Each case gives box picks by index; ticket is the row after the save, queued the propchanges
    // rows, told the follower calls.
    struct Case {
        const char* name;
        std::vector<Pick> picks;
        std::string ticket;  // owner, department, status, priority after the save
        std::string queued;  // type:data of propchanges in the order written
        std::vector<Followed> told;
    } cases[] = {
        {"status and priority", {{PROPERTY_PRIORITY, 1}, {PROPERTY_STATUS, 2}}, "7,2,3,2", "2:3,3:2",
         {{kTicket, 1, 3}, {kTicket, 2, 2}}},
        {"unassigned owner", {{PROPERTY_OWNER, 0}}, "0,2,1,1", "0:0", {}},
        {"department", {{PROPERTY_DEPARTMENT, 2}}, "7,3,1,1", "1:3", {{kTicket, 4, 3}}},
        // Away and back again is still a pick.
        {"back to the first value", {{PROPERTY_STATUS, 1}, {PROPERTY_STATUS, 0}}, "7,2,1,1", "2:1", {{kTicket, 1, 1}}},
    };
    // Worked example, first case: priority index 1 is priority 2 and status index 2 is status 3,
    // so the ticket becomes 7,2,3,2; propchanges gets status (type 2) before priority (type 3)
    // whatever the pick order, and the follower hears mask 1 with 3, then mask 2 with 2.
    // Department uses type 1 and mask 4; owner uses type 0 and calls nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same ticket and an empty queue, so the rows and calls it
        // checks are its own.
        desk.Exec("DELETE FROM propchanges; UPDATE tickets SET ownerstaffid=7, departmentid=2, ticketstatusid=1, "
                  "priorityid=1 WHERE ticketid=103");
        followed.clear();
        auto window = Open(Command::OpenRelease);
        for (const Pick& pick : c.picks) window->ReleasePage()->Properties()->Box(pick.type)->setCurrentIndex(pick.index);
        Press(*window, Command::Ok);
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(QueryText("SELECT ownerstaffid || ',' || departmentid || ',' || ticketstatusid || ',' || priorityid "
                            "FROM tickets WHERE ticketid=103"),
                  c.ticket);
        // The subquery orders by rowid so group_concat lists the rows in the order they were
        // inserted.
        EXPECT_EQ(QueryText("SELECT group_concat(type || ':' || data) FROM (SELECT * FROM propchanges ORDER BY rowid)"),
                  c.queued);
        EXPECT_EQ(followed, c.told);
        // A successful save clears the property bits.
        EXPECT_EQ(PageFlag(window->ReleasePage()->Properties(), kPropertyBitsFlag), 0);
    }
}

// A property that cannot be saved stops the sequence where it stands: on the Reply page before
// the note and the reply, on the Release page after the note. The page keeps its edits.
TEST_F(TicketFormsTest, AFailedPropertySaveStopsTheSequence) {
    struct Case {
        int command;
        int notesWritten;
    } cases[] = {{Command::OpenReply, 0}, {Command::OpenRelease, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Without propchanges any property save fails; newnotes is emptied so the count below
        // belongs to this case alone.
        desk.Exec("DROP TABLE IF EXISTS propchanges; DELETE FROM newnotes;");
        auto window = Open(c.command);
        SectionPage& page = c.command == Command::OpenReply ? *window->ReplyPage() : *window->ReleasePage();
        page.Properties()->Box(PROPERTY_STATUS)->setCurrentIndex(2);
        page.Note()->Edit()->setPlainText(QStringLiteral("a note"));
        // ReplyText can be null, and only a page that has one is given a reply.
        if (page.ReplyText()) page.ReplyText()->Edit()->setPlainText(QStringLiteral("a reply"));
        const std::size_t boxes = desk.host.Boxes().size();
        Press(*window, Command::Ok);
        EXPECT_TRUE(window->isVisible());
        // Exactly one box, the database error, and the window stays open.
        ASSERT_EQ(desk.host.Boxes().size(), boxes + 1);
        EXPECT_EQ(desk.host.Boxes().back().text, u"Failed to update database!");
        EXPECT_EQ(desk.host.Boxes().back().title, u"Error");
        EXPECT_EQ(desk.host.Boxes().back().icon, dvx::MessageIcon::Error);
        EXPECT_EQ(desk.Count("SELECT count(*) FROM newnotes"), c.notesWritten);
        EXPECT_EQ(desk.Count("SELECT count(*) FROM replies"), 0);
        EXPECT_EQ(desk.Count("SELECT ticketstatusid FROM tickets WHERE ticketid=103"), 1);  // rolled back
        // The property bits stay set and the typed note stays in place after the failure.
        EXPECT_NE(PageFlag(page.Properties(), kPropertyBitsFlag), 0);
        EXPECT_EQ(page.Note()->Edit()->toPlainText(), QStringLiteral("a note"));
        // The table is recreated for the next case, with its primary key allowing one row per
        // ticket and type.
        desk.Exec("CREATE TABLE propchanges (ticketid INTEGER, data INTEGER, type INTEGER, PRIMARY KEY(ticketid, type))");
    }
}

TEST_F(TicketFormsTest, FailedNoteReplyAndForwardWritesSayWhyAndKeepTheEdits) {
    // With both tables gone, the note save and the forward save each fail.
    desk.Exec("DROP TABLE newnotes; DROP TABLE forward;");
    auto window = Open(Command::OpenReply);
    Reply(*window).Note()->Edit()->setPlainText(QStringLiteral("kept"));
    Press(*window, Command::Ok);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(desk.host.Boxes().back().text, u"Failed to update database!");
    // The note keeps its modified flag after the failed write.
    EXPECT_EQ(PageFlag(Reply(*window).Note(), kModifiedFlag), 1);
    window->ShowPage(ForwardTab);
    window->Forward()->Address()->setText(QStringLiteral("a@example.com"));
    Press(*window, Command::Ok);
    EXPECT_TRUE(window->isVisible());
    // The Forward page words its failure with "the", unlike the Reply page.
    EXPECT_EQ(desk.host.Boxes().back().text, u"Failed to update the database!");
    EXPECT_EQ(window->Forward()->Address()->text(), QStringLiteral("a@example.com"));
}

// The list row of the ticket follows a status change: it leaves a list of the old status and
// moves in a list sorted by status. An owner change leaves it as it was. A department changed on
// the Reply page takes it out of a list of the old department.
TEST_F(TicketFormsTest, TheTicketListRowFollowsAStatusChangeButNotAnOwnerChange) {
    enum class Row { Leaves, Moves, Stays };
    struct Case {
        const char* name;
        dvx::Settings::TreeSelection tree;
        int type;
        int index;
        Row row;
        int command = Command::OpenRelease;
    } cases[] = {
        {"status in a list of the old status", {1, 1}, PROPERTY_STATUS, 1, Row::Leaves},
        {"status in a list sorted by status", {1, -1}, PROPERTY_STATUS, 2, Row::Moves},
        {"owner in a list of the status", {1, 1}, PROPERTY_OWNER, 0, Row::Stays},
        {"department on the Reply page in a list of the old one", {1, -1}, PROPERTY_DEPARTMENT, 1, Row::Leaves,
         Command::OpenReply},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ticket 101 is reset to department 1, status 1 and owner 5 each time, so it starts as row
        // 0.
        desk.Exec("UPDATE tickets SET departmentid=1, ticketstatusid=1, ownerstaffid=5 WHERE ticketid=101");
        // The stored tree selection and a sort on status decide which list the main window shows.
        ASSERT_TRUE(dvx::Settings::WriteTreeSelection(c.tree));
        ASSERT_TRUE(dvx::Settings::WriteNumber(dvx::Settings::kSortColumn, kSortStatus));
        ASSERT_TRUE(dvx::Settings::WriteNumber(dvx::Settings::kSortDirection, 0));
        MainWindowSetup setup;
        setup.host = &desk.host;
        setup.listParams = TicketListParams();
        std::unique_ptr<MainWindow> main;
        // main is captured by reference and set by make_unique below, before RunQuickAction can
        // call this; inside, the opened ticket window gets its pick and an Ok, and the queue
        // writes are awaited.
        setup.openTicket = [&](const TicketRecord& ticket, int command) {
            OpenTicketWindow(main.get(), desk.host, ticket, command, [&](TicketWindow& opened) {
                SectionPage* page = c.command == Command::OpenReply ? opened.ReplyPage() : opened.ReleasePage();
                page->Properties()->Box(c.type)->setCurrentIndex(c.index);
                opened.Dispatch(Command::Ok);
                EXPECT_TRUE(WaitForQueueWrites());
            });
        };
        main = std::make_unique<MainWindow>(std::move(setup));
        main->show();
        desk.Load(*main);
        const int before = main->List()->FindRow(101);
        const int rows = main->List()->Count();
        ASSERT_EQ(before, 0);
        main->List()->SelectRow(before);
        // The row is read right after, so the save and the list update must be done by the time
        // RunQuickAction returns.
        main->RunQuickAction(c.command);
        const int after = main->List()->FindRow(101);
        switch (c.row) {
            case Row::Leaves:
                EXPECT_EQ(after, -1);
                // Leaving drops exactly one row.
                EXPECT_EQ(main->List()->Count(), rows - 1);
                break;
            case Row::Moves:
                // Past ABC-102 (status 2), beside ABC-105 (status 3).
                EXPECT_GT(after, main->List()->FindRow(102));
                EXPECT_EQ(main->List()->Count(), rows);
                // The moved row carries status 3, picked by index 2.
                EXPECT_EQ(main->List()->Row(after)->ticketstatusid, 3);
                break;
            case Row::Stays: EXPECT_EQ(after, before); break;
        }
    }
}

// ---- attached file ----

TEST_F(TicketFormsTest, TheSizeLineSaysHowLargeTheFileIs) {
    dvx::test::TempDir dir;
    std::filesystem::create_directory(dir / "folder");
    struct Case {
        std::string path;
        const char* line;
    } cases[] = {
        {"", ""},
        {WriteFile(dir / "a", 0), "Size: 0 bytes"},
        {WriteFile(dir / "b", 1023), "Size: 1023 bytes"},
        {WriteFile(dir / "c", 1024), "Size: 1024 bytes (1.00 KB)"},
        {WriteFile(dir / "d", 1536), "Size: 1536 bytes (1.50 KB)"},
        {WriteFile(dir / "e", 3145728), "Size: 3145728 bytes (3.00 MB)"},
        {SparseFile(dir / "f", 1073741824), "Size: 1073741824 bytes (1.00 GB)"},
        // Past 32 bits the size is still the file's own.
        {SparseFile(dir / "g", 4294967296), "Size: 4294967296 bytes (4.00 GB)"},
        {SparseFile(dir / "h", 5368709120), "Size: 5368709120 bytes (5.00 GB)"},
        {(dir / "missing").string(), "<invalid file name>"},
        {(dir / "folder").string(), "<error>"},
    };
    // The cases cross each unit's boundary: 1023 bytes has no unit, 1024 is 1.00 KB, 1536 / 1024
    // gives 1.50 KB, 3145728 is 3 × 1048576 so 3.00 MB; an empty path gives an empty line, a
    // missing path and a folder their own texts.
    for (const Case& c : cases)
        EXPECT_EQ(AttachmentSizeLine(QString::fromStdString(c.path)), QString::fromLatin1(c.line)) << c.path;
}

TEST_F(TicketFormsTest, BrowsingLocksTheBoxAndDetachFreesItAgain) {
    dvx::test::TempDir dir;
    // A file name with an apostrophe in it.
    const std::string file = WriteFile(dir / "invoice's copy.pdf", 1536);
    auto window = Open(Command::OpenReply);
    AttachFileSection& section = *Reply(*window).AttachFile();
    Reply(*window).Stack()->OpenSection(3);
    QString title;
    // The file dialog is modal and the click below blocks in its event loop; this zero timer runs
    // inside that loop, waits for the dialog, records its title, picks the file and accepts.
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(WaitFor([] { return QApplication::activeModalWidget() != nullptr; }));
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        dialog->selectFile(QString::fromStdString(file));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    section.BrowseKey()->click();
    EXPECT_EQ(title, QStringLiteral("Attach File"));
    EXPECT_EQ(section.FileBox()->text(), QString::fromStdString(file));
    EXPECT_EQ(section.SizeLine()->text(), QStringLiteral("Size: 1536 bytes (1.50 KB)"));
    // Once a file is chosen, the box is locked, Detach replaces Browse and the page counts as
    // modified.
    EXPECT_FALSE(section.FileBox()->isEnabled());
    EXPECT_TRUE(section.DetachKey()->isVisible());
    EXPECT_FALSE(section.BrowseKey()->isVisible());
    EXPECT_EQ(PageFlag(&Reply(*window), kModifiedFlag), 1);

    // Detach empties and unlocks the box and brings Browse back.
    section.DetachKey()->click();
    EXPECT_TRUE(section.FileBox()->text().isEmpty());
    EXPECT_TRUE(section.FileBox()->isEnabled());
    EXPECT_TRUE(section.BrowseKey()->isVisible());
    EXPECT_FALSE(section.DetachKey()->isVisible());

    // A path that names nothing is not stored.
    section.FileBox()->setText(QString::fromStdString((dir / "gone.txt").string()));
    EXPECT_EQ(section.SizeLine()->text(), QStringLiteral("<invalid file name>"));
    Press(*window, Command::Ok);
    // The typed path never reaches the filename column.
    EXPECT_EQ(QueryText("SELECT filename FROM replies WHERE ticketid=103"), "");
}

// A stored file name comes back into the box as it was left, locked, and is no edit.
TEST_F(TicketFormsTest, AStoredFileNameReloadsWithoutMarkingThePageModified) {
    dvx::test::TempDir dir;
    const std::string file = WriteFile(dir / "log.txt", 1023);
    // The columns are ticketid, contents, filename and hw_filename, the order the reply select
    // further down reads them in.
    desk.Exec("INSERT INTO replies VALUES (103,'with a file','" + file + "','')");
    auto window = Open(Command::OpenReply);
    AttachFileSection& section = *Reply(*window).AttachFile();
    EXPECT_EQ(section.FileBox()->text(), QString::fromStdString(file));
    EXPECT_EQ(section.SizeLine()->text(), QStringLiteral("Size: 1023 bytes"));
    EXPECT_FALSE(section.FileBox()->isEnabled());
    // Loading the stored file name leaves the modified flag clear.
    EXPECT_EQ(PageFlag(&Reply(*window), kModifiedFlag), 0);
}

// ---- handwriting ----

class HandwritingTest : public TicketFormsTest {
protected:
    // The pane shown with a coloured background that is no shade of grey.
    InkControl& ShownPane(TicketWindow& window) {
        // Section 4 holds the handwriting pane; processing events lets the pane get its size
        // before the palette change and Clear.
        Reply(window).Stack()->OpenSection(4);
        QCoreApplication::processEvents();
        InkControl& pane = *Reply(window).Handwriting()->Pane();
        QPalette palette = pane.palette();
        palette.setColor(QPalette::Window, kBackground);
        pane.setPalette(palette);
        // Clear comes after the palette change, and the checks expect the cleared bitmap in
        // kBackground.
        pane.Clear();
        return pane;
    }
    // Its three channels all differ, so a grey conversion or swapped channels would show in the
    // pixel checks.
    static inline const QColor kBackground{30, 120, 210};
};

TEST_F(HandwritingTest, AStrokeIsSavedAsAPngNamedByTheTimeThatKeepsItsColours) {
    auto window = Open(Command::OpenReply);
    // 5 March 2007, 14:07:09 local time.
    std::tm when{};
    // tm_year counts from 1900 and tm_mon from 0, giving 2007 and March; tm_isdst -1 lets mktime
    // decide on daylight saving.
    when.tm_year = 107;
    when.tm_mon = 2;
    when.tm_mday = 5;
    when.tm_hour = 14;
    when.tm_min = 7;
    when.tm_sec = 9;
    when.tm_isdst = -1;
    const std::time_t fixed = std::mktime(&when);
    // With the clock fixed, the file name is known in advance.
    Reply(*window).SetClock([fixed] { return fixed; });
    InkControl& pane = ShownPane(*window);
    // The stroke reaches x 30, so the pane must be wider than that.
    ASSERT_GT(pane.width(), 40);
    // Showing the pane is no edit; the stroke below is.
    EXPECT_EQ(PageFlag(&Reply(*window), kModifiedFlag), 0);
    Stroke(&pane, {{10, 10}, {30, 10}, {30, 30}});
    EXPECT_TRUE(pane.Drawn());
    EXPECT_EQ(PageFlag(&Reply(*window), kModifiedFlag), 1);
    // The size is taken before saving, to compare with the PNG's.
    const QSize size = pane.Bitmap().size();
    Press(*window, Command::Ok);
    // On failure the last box text is printed.
    ASSERT_FALSE(window->isVisible()) << (desk.host.Boxes().empty() ? "" : desk.host.Boxes().back().text.ToUtf8());

    dvx::String folder;
    ASSERT_TRUE(TicketAttachmentFolder(u"ABC-103", false, folder));
    // The name joins ticket, day, month, year, hour, minute and second:
    // ABC-103-05-03-2007-14-07-09.png, kept in hw_filename while filename stays empty.
    const std::string path = folder.ToUtf8() + "ABC-103-05-03-2007-14-07-09.png";
    EXPECT_EQ(QueryText("SELECT hw_filename FROM replies WHERE ticketid=103"), path);
    EXPECT_EQ(QueryText("SELECT filename FROM replies WHERE ticketid=103"), "");

    // libpng reads the file as written: the pane's size, its background and the black stroke.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    // RGB with no alpha channel, three bytes per pixel.
    EXPECT_EQ(image.format, PNG_FORMAT_RGB);
    EXPECT_EQ(static_cast<int>(image.width), size.width());
    EXPECT_EQ(static_cast<int>(image.height), size.height());
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
    auto at = [&](int x, int y) {
        // Rows are width pixels long at three bytes each: pixel (20, 10) of a 100-wide image
        // starts at (10 × 100 + 20) × 3 = 3060.
        const std::size_t i = (static_cast<std::size_t>(y) * image.width + x) * 3;
        return QColor(pixels[i], pixels[i + 1], pixels[i + 2]);
    };
    EXPECT_EQ(at(0, 0), kBackground);
    EXPECT_EQ(at(size.width() - 1, size.height() - 1), kBackground);
    // (20, 10) lies on the segment from (10, 10) to (30, 10), and (30, 20) on the one from (30,
    // 10) to (30, 30).
    EXPECT_EQ(at(20, 10), QColor(Qt::black));
    EXPECT_EQ(at(30, 20), QColor(Qt::black));

    // The next opening shows the stored sketch, not as a new drawing; saved again untouched,
    // the reply keeps it.
    auto again = Open(Command::OpenReply);
    InkControl& shown = *Reply(*again).Handwriting()->Pane();
    // Drawn stays false for a loaded sketch, yet its pixels are back in the bitmap.
    EXPECT_FALSE(shown.Drawn());
    EXPECT_EQ(QColor(shown.Bitmap().pixel(0, 0)), kBackground);
    EXPECT_EQ(QColor(shown.Bitmap().pixel(20, 10)), QColor(Qt::black));
    Reply(*again).ReplyText()->Edit()->setPlainText(QStringLiteral("now with words"));
    Press(*again, Command::Ok);
    // A change to the text alone keeps the stored hw_filename.
    EXPECT_EQ(QueryText("SELECT hw_filename FROM replies WHERE ticketid=103"), path);
}

TEST_F(HandwritingTest, ClearAsksFirstAndAResizeErasesTheSketch) {
    auto window = Open(Command::OpenReply);
    HandwritingSection& section = *Reply(*window).Handwriting();
    InkControl& pane = ShownPane(*window);
    Stroke(&pane, {{10, 10}, {30, 10}});
    // The flag is cleared so the check after Clear shows clearing leaves it at 0.
    SetPageFlag(&Reply(*window), kModifiedFlag, 0);

    // No keeps the stroke; the box is a Yes/No question.
    desk.host.QueueAnswer(dvx::MessageAnswer::No);
    section.ClearKey()->click();
    ASSERT_FALSE(desk.host.Boxes().empty());
    EXPECT_EQ(desk.host.Boxes().back().text, u"Are you sure you want to clear the contents of the handwriting pane?");
    EXPECT_EQ(desk.host.Boxes().back().title, u"Question");
    EXPECT_EQ(desk.host.Boxes().back().buttons, dvx::MessageButtons::YesNo);
    EXPECT_TRUE(pane.Drawn());
    EXPECT_EQ(QColor(pane.Bitmap().pixel(20, 10)), QColor(Qt::black));

    desk.host.QueueAnswer(dvx::MessageAnswer::Yes);
    section.ClearKey()->click();
    EXPECT_FALSE(pane.Drawn());
    EXPECT_EQ(QColor(pane.Bitmap().pixel(20, 10)), kBackground);
    EXPECT_EQ(PageFlag(&Reply(*window), kModifiedFlag), 0);  // clearing is no edit

    Stroke(&pane, {{10, 10}, {30, 10}});
    // A pane 20 pixels narrower blanks the bitmap and clears Drawn.
    pane.resize(pane.width() - 20, pane.height());
    EXPECT_FALSE(pane.Drawn());
    EXPECT_EQ(QColor(pane.Bitmap().pixel(20, 10)), kBackground);

    // Nothing drawn: the reply stores no sketch.
    Reply(*window).ReplyText()->Edit()->setPlainText(QStringLiteral("words only"));
    Press(*window, Command::Ok);
    EXPECT_EQ(QueryText("SELECT hw_filename FROM replies WHERE ticketid=103"), "");
}

TEST_F(HandwritingTest, ATapLeavesADot) {
    auto window = Open(Command::OpenReply);
    InkControl& pane = ShownPane(*window);
    // A single point with no movement.
    Stroke(&pane, {{15, 15}});
    EXPECT_TRUE(pane.Drawn());
    EXPECT_EQ(QColor(pane.Bitmap().pixel(15, 15)), QColor(Qt::black));
    // Only the spot is inked: 10 pixels to the right is still background.
    EXPECT_EQ(QColor(pane.Bitmap().pixel(25, 15)), kBackground);
    EXPECT_EQ(PageFlag(&Reply(*window), kModifiedFlag), 1);
}

// A stored sketch that a resize has wiped from the pane is not sent again behind the user's back;
// a sketch drawn after it is.
TEST_F(HandwritingTest, AStoredSketchBlankedByAResizeGoesOnlyAsANewOne) {
    std::string stored;
    {
        auto window = Open(Command::OpenReply);
        Stroke(&ShownPane(*window), {{10, 10}, {30, 10}});
        Press(*window, Command::Ok);
        stored = QueryText("SELECT hw_filename FROM replies WHERE ticketid=103");
        ASSERT_FALSE(stored.empty());
    }
    const struct {
        const char* name;
        bool drawAfter;
    } cases[] = {{"nothing drawn after", false}, {"drawn anew", true}};
    for (const auto& c : cases) {
        // Each case starts from the sketch name the first save stored.
        desk.Exec("UPDATE replies SET hw_filename='" + stored + "'");
        auto window = Open(Command::OpenReply);
        // A fixed clock for any new sketch's name.
        Reply(*window).SetClock([] { return std::time_t{1700000000}; });
        Reply(*window).Stack()->OpenSection(4);
        QCoreApplication::processEvents();
        window->resize(400, 800);  // as a screen rotation would
        QCoreApplication::processEvents();
        InkControl& pane = *Reply(*window).Handwriting()->Pane();
        // The resize must have blanked the loaded sketch before anything is drawn.
        ASSERT_NE(QColor(pane.Bitmap().pixel(20, 10)), QColor(Qt::black)) << c.name;
        if (c.drawAfter) Stroke(&pane, {{10, 40}, {30, 40}});
        Reply(*window).ReplyText()->Edit()->setPlainText(QString::fromLatin1(c.name));
        Press(*window, Command::Ok);
        const std::string sent = QueryText("SELECT hw_filename FROM replies WHERE ticketid=103");
        if (c.drawAfter) {
            // A stroke after the blanking is saved as a new file under the ticket's prefix; with
            // nothing drawn, the stored name is dropped.
            EXPECT_NE(sent, stored) << c.name;
            EXPECT_NE(sent.find("ABC-103-"), std::string::npos) << c.name;
        } else {
            EXPECT_EQ(sent, "") << c.name;
        }
    }
}

TEST_F(HandwritingTest, AStoredSketchThatIsNoSketchOfOursIsRefusedWithThePngErrorBox) {
    dvx::String folder;
    ASSERT_TRUE(TicketAttachmentFolder(u"ABC-103", true, folder));
    const std::string path = folder.ToUtf8() + "alpha.png";
    // A 2 x 2 image with an alpha channel, written by libpng's own writer.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 2;
    image.height = 2;
    image.format = PNG_FORMAT_RGBA;
    // 2 × 2 pixels at 4 bytes each is 16 bytes, all 0x80.
    const std::vector<png_byte> pixels(16, 0x80);
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr));
    // The reply names that file in hw_filename.
    desk.Exec("INSERT INTO replies VALUES (103,'see sketch','','" + path + "')");
    auto window = Open(Command::OpenReply);
    ASSERT_FALSE(desk.host.Boxes().empty());
    // rfind from position 0 is a starts-with test.
    EXPECT_EQ(desk.host.Boxes().back().text.ToUtf8().rfind("PNG Error: ", 0), 0u) << desk.host.Boxes().back().text.ToUtf8();
    EXPECT_EQ(desk.host.Boxes().back().title, u"Error");
    // The reply text still loads after the refused sketch.
    EXPECT_EQ(Reply(*window).ReplyText()->Edit()->toPlainText(), QStringLiteral("see sketch"));

    // A missing file ends the load without a word.
    desk.Exec("UPDATE replies SET hw_filename='/nonexistent/x.png'");
    const std::size_t boxes = desk.host.Boxes().size();
    auto other = Open(Command::OpenReply);
    EXPECT_EQ(desk.host.Boxes().size(), boxes);
}

// ---- billing ----

class BillingTest : public TicketFormsTest {
protected:
    // Runs the entry dialog shown and active, as a user would meet it, with script in charge.
    void Script(TicketWindow& window, std::function<void(BillingEntryDialog&)> script) {
        // The runner takes the place of the page's own dialog loop: it shows and activates the
        // dialog, runs the script, waits for the queue and returns the dialog's result.
        window.Billing()->SetDialogRunner([script](BillingEntryDialog& dialog) {
            dialog.show();
            QApplication::setActiveWindow(&dialog);
            EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
            script(dialog);
            EXPECT_TRUE(WaitForQueueWrites());
            return dialog.result();
        });
    }
    // The three column texts of one row, or an empty list when the row does not exist.
    static QStringList Row(const BillingPage& page, int index) {
        const QTreeWidgetItem* item = page.List()->topLevelItem(index);
        return item ? QStringList{item->text(0), item->text(1), item->text(2)} : QStringList{};
    }
};

TEST(BillingDurationTest, HoursOnlyForWholeHours) {
    // Whole hours give hrs with 60 as the singular hr; 90 is no whole hour and stays in minutes,
    // and 0 stays 0 mins.
    struct Case {
        int minutes;
        const char* text;
    } cases[] = {{60, "1 hr"}, {120, "2 hrs"}, {90, "90 mins"}, {0, "0 mins"}, {45, "45 mins"}};
    for (const Case& c : cases) EXPECT_EQ(BillingDuration(c.minutes), QString::fromLatin1(c.text)) << c.minutes;
}

TEST_F(BillingTest, TheEntryDialogRefusesNoTimeAndMoreBillableThanWorked) {
    auto window = Open(Command::OpenBilling);
    struct Case {
        const char* worked;
        const char* billable;
        const char16_t* alert;  // null: accepted
        int storedBillable;
    } cases[] = {
        {"0", "", u"Please enter a value greater than zero for the time worked.", 0},
        {"", "", u"Please enter a value greater than zero for the time worked.", 0},
        {"45", "50", u"The time billable cannot be greater than the time worked.", 0},
        {"45", "", nullptr, 45},
        {"45", "0", nullptr, 45},  // 0 when Worked is left becomes the worked time too
        {"60", "30", nullptr, 30},
    };
    // rows counts the accepted entries; billing ids start at 1, so it is also the newest entry's
    // id.
    int rows = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.worked) + "/" + c.billable);
        const std::size_t boxes = desk.host.Boxes().size();
        Script(*window, [&](BillingEntryDialog& dialog) {
            EXPECT_EQ(dialog.Worker()->currentText(), QStringLiteral("Dana Demo"));
            // Billable is typed first, then Worked with the focus in it, then the focus moves on,
            // the order a user would fill the fields.
            dialog.Billable()->setText(QString::fromLatin1(c.billable));
            dialog.Worked()->setFocus();
            dialog.Worked()->setText(QString::fromLatin1(c.worked));
            EXPECT_EQ(QApplication::focusWidget(), dialog.Worked());
            dialog.Notes()->setFocus();  // leaving Worked
            dialog.Done();
            // Cancel closes a dialog the alert left open.
            if (c.alert) dialog.Bar()->Key(Command::Cancel)->click();
        });
        Press(*window, W::Command::AddBilling);
        if (c.alert) {
            // Each refusal is one Alert box and no new row.
            ASSERT_EQ(desk.host.Boxes().size(), boxes + 1);
            EXPECT_EQ(desk.host.Boxes().back().text, c.alert);
            EXPECT_EQ(desk.host.Boxes().back().title, u"Alert");
        } else {
            ++rows;
            EXPECT_EQ(desk.host.Boxes().size(), boxes);
            EXPECT_EQ(desk.Count("SELECT timebillable FROM billable WHERE billingid=" + std::to_string(rows)),
                      c.storedBillable);
        }
        EXPECT_EQ(window->Billing()->List()->topLevelItemCount(), rows);
        EXPECT_EQ(desk.Count("SELECT count(*) FROM billable"), rows);
    }
    // The preselected worker is stored as workerid 5.
    EXPECT_EQ(desk.Count("SELECT workerid FROM billable WHERE billingid=1"), 5);
}

TEST_F(BillingTest, EntriesAreNumberedFromOneEditedInPlaceAndDeletedOnlyOnYes) {
    auto window = Open(Command::OpenBilling);
    BillingPage& page = *window->Billing();
    // 75 and 120 minutes worked, 60 billable each: the rows read 75 mins / 1 hr and 2 hrs / 1 hr.
    for (const char* worked : {"75", "120"}) {
        Script(*window, [&](BillingEntryDialog& dialog) {
            dialog.Worked()->setText(QString::fromLatin1(worked));
            dialog.Billable()->setText(QStringLiteral("60"));
            dialog.Notes()->setPlainText(QStringLiteral("Call with O'Neil"));
            dialog.Bar()->Key(Command::Ok)->click();
        });
        Press(*window, W::Command::AddBilling);
    }
    EXPECT_EQ(QueryText("SELECT group_concat(billingid) FROM billable WHERE ticketid=103"), "1,2");
    EXPECT_EQ(Row(page, 0), (QStringList{"75 mins", "1 hr", "Call with O'Neil"}));
    EXPECT_EQ(Row(page, 1), (QStringList{"2 hrs", "1 hr", "Call with O'Neil"}));

    // A tap on the first row edits it; its row in the list and in the table change in place.
    Script(*window, [](BillingEntryDialog& dialog) {
        EXPECT_EQ(dialog.Worked()->text(), QStringLiteral("75"));
        dialog.Worked()->setText(QStringLiteral("90"));
        dialog.Notes()->setPlainText(QStringLiteral("edited"));
        dialog.Done();
    });
    // A tap both selects the row and clicks it.
    page.List()->setCurrentItem(page.List()->topLevelItem(0));
    emit page.List()->itemClicked(page.List()->topLevelItem(0), 0);
    EXPECT_EQ(Row(page, 0), (QStringList{"90 mins", "1 hr", "edited"}));
    // Editing rewrites billing id 1 instead of adding a row.
    EXPECT_EQ(desk.Count("SELECT count(*) FROM billable"), 2);
    EXPECT_EQ(desk.Count("SELECT timespent FROM billable WHERE billingid=1"), 90);
    EXPECT_EQ(QueryText("SELECT notes FROM billable WHERE billingid=1"), "edited");

    // Enter on the list edits too; Cancel changes nothing.
    int runs = 0;
    Script(*window, [&](BillingEntryDialog& dialog) {
        ++runs;
        dialog.Worked()->setText(QStringLiteral("5"));
        dialog.Bar()->Key(Command::Cancel)->click();
    });
    // Return on the list opens the same dialog once; Cancel leaves timespent at 90.
    QTest::keyClick(page.List(), Qt::Key_Return);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(desk.Count("SELECT timespent FROM billable WHERE billingid=1"), 90);

    // The menu offers "Edit..." and "Delete"; "Delete" asks, and No keeps the entry.
    dvx::AutoMenuPtr menu = page.BuildMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Edit..."));
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Delete"));
    // No to the delete question keeps both the row and the list item.
    desk.host.QueueAnswer(dvx::MessageAnswer::No);
    menu->actions()[1]->trigger();
    EXPECT_EQ(desk.host.Boxes().back().text, u"Are you sure you want to delete this billing entry?");
    EXPECT_EQ(desk.Count("SELECT count(*) FROM billable"), 2);
    EXPECT_EQ(page.List()->topLevelItemCount(), 2);
    desk.host.QueueAnswer(dvx::MessageAnswer::Yes);
    menu->actions()[1]->trigger();
    // Yes deletes entry 1; the remaining row is the 120-minute one, shown as 2 hrs.
    EXPECT_TRUE(WaitForQueueWrites());
    EXPECT_EQ(desk.Count("SELECT count(*) FROM billable"), 1);
    EXPECT_EQ(page.List()->topLevelItemCount(), 1);
    EXPECT_EQ(Row(page, 0)[0], QStringLiteral("2 hrs"));

    // A new page loads what is queued and carries on above the highest id.
    auto again = Open(Command::OpenBilling);
    EXPECT_EQ(again->Billing()->List()->topLevelItemCount(), 1);
    // The highest id is 2, the surviving entry's, though only one row is left.
    EXPECT_EQ(again->Billing()->HighestBillingId(), 2);
    // Column 0 takes 2/10 and column 2 takes 6/10 of the page width with integer division: a page
    // 480 wide would give 96 and 288.
    EXPECT_EQ(again->Billing()->List()->columnWidth(0), again->Billing()->width() * 2 / 10);
    EXPECT_EQ(again->Billing()->List()->columnWidth(2), again->Billing()->width() * 6 / 10);
}

// Each failure of the Billing page says what went wrong and leaves the list as it was. An entry
// sent by a synchronisation while the page showed it cannot be edited back into the queue.
TEST_F(BillingTest, FailuresSayWhatWentWrongAndLeaveTheList) {
    // One queued entry for the page to list and select.
    desk.Exec("INSERT INTO billable VALUES (103,1,5,30,30,'queued')");
    auto window = Open(Command::OpenBilling);
    BillingPage& page = *window->Billing();
    ASSERT_EQ(page.List()->topLevelItemCount(), 1);
    page.List()->setCurrentItem(page.List()->topLevelItem(0));
    int dialogs = 0;
    bool keptOpen = false;
    Script(*window, [&](BillingEntryDialog& dialog) {
        ++dialogs;
        dialog.Worked()->setText(QStringLiteral("20"));
        dialog.Done();
        // A failed save leaves the dialog open with what was typed.
        EXPECT_TRUE(WaitForQueueWrites());
        keptOpen = dialog.isVisible() && dialog.Worked()->text() == QStringLiteral("20");
    });

    desk.Exec("DELETE FROM billable");  // sent meanwhile
    // The selected entry's row is gone, so editing stops with a retrieve error before any dialog
    // opens.
    page.EditSelected();
    EXPECT_EQ(desk.host.Boxes().back().text, u"An error occurred while trying to retrieve billing data from the database!");
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(desk.Count("SELECT count(*) FROM billable"), 0);

    // With the table dropped, a new entry's save fails, the delete fails and a new page cannot
    // load.
    desk.Exec("DROP TABLE billable");
    Press(*window, W::Command::AddBilling);
    EXPECT_EQ(dialogs, 1);
    // The failed save left the dialog open with 20 in Worked.
    EXPECT_TRUE(keptOpen);
    EXPECT_EQ(desk.host.Boxes().back().text, u"An error occurred while trying to save billing data to the database!");
    desk.host.QueueAnswer(dvx::MessageAnswer::Yes);
    page.DeleteSelected();
    EXPECT_TRUE(WaitForQueueWrites());
    EXPECT_EQ(desk.host.Boxes().back().text, u"An error occurred while trying to delete billing entry!");
    EXPECT_EQ(page.List()->topLevelItemCount(), 1);

    auto again = Open(Command::OpenBilling);
    EXPECT_EQ(desk.host.Boxes().back().text, u"Unable to retrieve billing data for the active Ticket!");
    EXPECT_EQ(desk.host.Boxes().back().title, u"Alert");
    // The failed load leaves the list empty.
    EXPECT_EQ(again->Billing()->List()->topLevelItemCount(), 0);
    EXPECT_FALSE(again->Billing()->BuildMenu());  // no rows: no menu
}

// ---- one code path with dorvex ----

// A reply typed in the window and the same reply given to dorvex write the same row and upload
// the same bytes.
TEST_F(TicketFormsTest, TheWindowAndDorvexQueueTheSameReply) {
    dvx::test::TempDir dir;
    const std::string file = WriteFile(dir / "log's.txt", 300);
    const QString text = QStringLiteral("It's fixed.\nSee the log.");
    // Reads the queued replies row as one string and the push document built from the queue, for
    // one side of the comparison.
    auto build = [&](std::string& row, std::string& document) {
        row = QueryText("SELECT ticketid || '|' || contents || '|' || filename || '|' || hw_filename FROM replies");
        SyncStatus status;
        XMLMgrLock mgr;
        dvx::RequestBody body;
        mgr->BuildPushDocument(body, status, nullptr, nullptr, desk.host);
        document = body.ToString();
    };
    auto window = Open(Command::OpenReply);
    Reply(*window).ReplyText()->Edit()->setPlainText(text);
    Reply(*window).AttachFile()->FileBox()->setText(QString::fromStdString(file));
    Press(*window, Command::Ok);
    std::string fromWindow, fromDorvex;
    std::string windowDocument, dorvexDocument;
    build(fromWindow, windowDocument);
    // The window's row is removed so dorvex writes the only row.
    desk.Exec("DELETE FROM replies");

    std::istringstream in;
    std::ostringstream out, err;
    // dorvex runs in process over string streams; err is printed if it exits with anything but 0.
    dvx::cli::Terminal terminal(in, out, err, false, false, false);
    ASSERT_EQ(dvx::cli::RunDorvex({"--yes", "reply", "ABC-103", "--text", text.toStdString(), "--attach", file}, terminal),
              0)
        << err.str();
    build(fromDorvex, dorvexDocument);
    // The row holds ticket id, text, file path and an empty hw_filename.
    EXPECT_EQ(fromWindow, "103|" + text.toStdString() + "|" + file + "|");
    EXPECT_EQ(fromDorvex, fromWindow);
    EXPECT_FALSE(windowDocument.empty());
    // Equal documents mean both uploads carry the same bytes.
    EXPECT_EQ(dorvexDocument, windowDocument);
}

}  // namespace
}  // namespace DorvexMobile::test
