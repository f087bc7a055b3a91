// Saves from the window while another process holds the database as a synchronisation's import
// does: the write waits off the GUI thread, which goes on painting, and ends queued once the import
// commits; held by anything else past the busy timeout, it fails and nothing typed is lost.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include "ImportHold.h"
#include "UiTestSupport.h"
#include "app/ChangesBeingSent.h"
#include "shell/Ids.h"
#include "shell/MainWindow.h"
#include "shell/TicketListItemData.h"
#include "shell/TicketView.h"
#include "store/ChangeQueue.h"
#include "store/DatabaseLifecycle.h"
#include "store/OutboxFile.h"
#include "store/SQLiteTickets.h"
#include "store/TicketQueries.h"
#include "widgets/SoftKeyBar.h"
#include "workspace/CurrentTicket.h"
#include "workspace/PageFlags.h"
#include "workspace/ReplyTextSection.h"
#include "workspace/SectionPage.h"
#include "workspace/TicketWindow.h"

namespace DorvexMobile::test {
namespace {

using namespace std::chrono_literals;
using dvx::test::ImportHold;

const QString kWaiting = QStringLiteral("Waiting for the synchronisation to finish writing the tickets...");
const QString kTyped = QStringLiteral("typed during the import");

// Counts the turns of the GUI thread's event loop, as a window that keeps painting takes them.
class Heartbeat {
public:
    Heartbeat() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { ++beats_; });
        timer_.start();
    }
    int Beats() const { return beats_; }
    // True once it has beaten a few more times.
    bool BeatsOn() const {
        const int now = beats_;
        return WaitFor([&] { return beats_ >= now + 5; });
    }

private:
    QTimer timer_;
    int beats_ = 0;
};

QLabel* Notice(QWidget* window) {
    auto* notice = window->findChild<QLabel*>(QStringLiteral("WaitingNotice"));
    return notice && notice->isVisible() ? notice : nullptr;
}

class TicketWindowWaitTest : public ::testing::Test {
protected:
    void SetUp() override {
        desk.AddTickets(LocalDesk::DefaultTickets(std::time(nullptr)));
        desk.LogIn();
        ASSERT_TRUE(ReadConfiguredPath(path));
        SQLiteTickets connection;
        ASSERT_TRUE(connection.Open(path));
        CurrentTicket current;
        ASSERT_TRUE(LoadTicket(connection, 103, *current));
    }
    // Every write has ended before the desk goes.
    void TearDown() override { EXPECT_TRUE(WaitForQueueWrites(60s)); }

    std::unique_ptr<TicketWindow> OpenReply() {
        auto window = std::make_unique<TicketWindow>(desk.host, Command::OpenReply, nullptr, 1);
        window->resize(480, 800);
        window->show();
        QCoreApplication::processEvents();
        window->ReplyPage()->ReplyText()->Edit()->setPlainText(kTyped);
        return window;
    }

    LocalDesk desk;
    dvx::String path;
};

TEST_F(TicketWindowWaitTest, AnUpdateDuringAnImportWaitsOffTheGuiThreadAndClosesOnceQueued) {
    ImportHold import(path.ToUtf8(), ImportHold::Kind::Synchronisation);
    ASSERT_TRUE(import.Holding());
    auto window = OpenReply();
    QPlainTextEdit* edit = window->ReplyPage()->ReplyText()->Edit();
    Heartbeat heartbeat;
    window->ShownBar()->Key(Command::Ok)->click();
    ASSERT_TRUE(WaitFor([&] { return Notice(window.get()) != nullptr; }));
    EXPECT_EQ(Notice(window.get())->text(), kWaiting);
    EXPECT_TRUE(heartbeat.BeatsOn()) << "the GUI thread goes on while the write waits";

    // Meanwhile what is shown is what is being written: typing does not reach it, and the window
    // does not close.
    QTest::keyClicks(edit, QStringLiteral("more"));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    window->done(0);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(edit->toPlainText().toStdString(), kTyped.toStdString());
    EXPECT_EQ(QueryText("SELECT count(*) FROM replies"), "0");

    EXPECT_TRUE(import.Commit());
    ASSERT_TRUE(WaitForQueueWrites());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(QueryText("SELECT contents FROM replies WHERE ticketid=103"), kTyped.toStdString());
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("WaitingNotice")), nullptr);
    EXPECT_TRUE(desk.host.Boxes().empty());
}

// Nothing holds the synchronisation lock, so the busy timeout applies: the save fails as any
// failed save does, the window stays with what was typed, and the next Update queues it.
TEST_F(TicketWindowWaitTest, AnotherWriterPastTheBusyTimeoutFailsTheSaveAndKeepsTheText) {
    ImportHold writer(path.ToUtf8(), ImportHold::Kind::OtherWriter);
    ASSERT_TRUE(writer.Holding());
    auto window = OpenReply();
    Heartbeat heartbeat;
    window->ShownBar()->Key(Command::Ok)->click();
    EXPECT_TRUE(heartbeat.BeatsOn());
    ASSERT_TRUE(WaitForQueueWrites(60s));
    EXPECT_GT(heartbeat.Beats(), 5);
    ASSERT_FALSE(desk.host.Boxes().empty());
    EXPECT_EQ(desk.host.Boxes().back().text, u"Failed to update database!");
    EXPECT_EQ(desk.host.Boxes().back().title, u"Error");
    EXPECT_FALSE(BoxShown(desk.host, kWaiting.toStdU16String())) << "no synchronisation was waited for";
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->ReplyPage()->ReplyText()->Edit()->toPlainText().toStdString(), kTyped.toStdString());
    EXPECT_EQ(PageFlag(window->ReplyPage(), kModifiedFlag), 1);
    EXPECT_EQ(QueryText("SELECT count(*) FROM replies"), "0");

    EXPECT_TRUE(writer.Commit());
    window->ShownBar()->Key(Command::Ok)->click();
    ASSERT_TRUE(WaitForQueueWrites());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(QueryText("SELECT contents FROM replies WHERE ticketid=103"), kTyped.toStdString());
}

// A reply the running synchronisation's upload carries cannot be replaced: the customer would get
// both. The window says so, stays open with what was typed, and the reply sent stays as it was.
TEST_F(TicketWindowWaitTest, AReplyBeingSentIsNotReplacedAndTheTextStays) {
    tagREPLY sent;
    sent.ticketid = 103;
    sent.contents = u"already on its way";
    {
        SQLiteTickets connection;
        ASSERT_TRUE(connection.Open(path));
        ASSERT_TRUE(StoreChange(sent, connection));
    }
    OutboxEntry carried;
    carried.change = sent;
    carried.sentAt = std::time(nullptr);
    ASSERT_TRUE(OutboxFile(path).Save({carried}));
    ImportHold sync(path.ToUtf8(), ImportHold::Kind::LockOnly);
    ASSERT_TRUE(sync.Holding());
    auto window = OpenReply();
    window->ShownBar()->Key(Command::Ok)->click();
    ASSERT_TRUE(WaitForQueueWrites());
    ASSERT_FALSE(desk.host.Boxes().empty());
    EXPECT_EQ(desk.host.Boxes().back().text, BeingSentText(sync.Pid()));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->ReplyPage()->ReplyText()->Edit()->toPlainText().toStdString(), kTyped.toStdString());
    EXPECT_EQ(QueryText("SELECT contents FROM replies WHERE ticketid=103"), "already on its way");
}

// The list's quick actions wait the same way and show the change on the row once it is written.
TEST_F(TicketWindowWaitTest, AQuickActionDuringAnImportShowsOnItsRowOnceWritten) {
    auto window = desk.OpenWindow();
    window->show();
    desk.Load(*window);
    window->List()->SelectRow(window->List()->FindRow(102));
    ImportHold import(path.ToUtf8(), ImportHold::Kind::Synchronisation);
    ASSERT_TRUE(import.Holding());
    Heartbeat heartbeat;
    desk.host.QueueAnswer(dvx::MessageAnswer::Yes);
    window->RunQuickAction(Command::MarkForDeletion);
    ASSERT_TRUE(WaitFor([&] { return Notice(window.get()) != nullptr; }));
    EXPECT_TRUE(heartbeat.BeatsOn());
    EXPECT_EQ(window->List()->Row(window->List()->FindRow(102))->flags, 0u);
    EXPECT_FALSE(window->BuildQuickActionMenu()) << "one change at a time";

    EXPECT_TRUE(import.Commit());
    ASSERT_TRUE(WaitForQueueWrites());
    EXPECT_EQ(desk.Count("SELECT count(*) FROM deletes WHERE ticketid=102"), 1);
    EXPECT_EQ(window->List()->Row(window->List()->FindRow(102))->flags, static_cast<std::uint32_t>(kRowMarkedForDeletion));
    EXPECT_EQ(Notice(window.get()), nullptr);
}

}  // namespace
}  // namespace DorvexMobile::test
