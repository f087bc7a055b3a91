// A staff member works on a ticket of the demo desk in the ticket window with no network, then
// synchronises with the Sync soft key: the reference server receives the reply with its file and
// its sketch, the status, the note and the billing entry, and the queue is empty afterwards.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <fstream>
#include <iterator>

#include "UiTestSupport.h"
#include "server/Desk.h"
#include "server/HelpDeskServer.h"
#include "shell/Ids.h"
#include "shell/MainWindow.h"
#include "shell/ProgressStrip.h"
#include "shell/TicketListItemData.h"
#include "shell/TicketListLoader.h"
#include "shell/TicketView.h"
#include "store/DatabaseLifecycle.h"
#include "store/SQLiteStatement.h"
#include "store/SQLiteTickets.h"
#include "app/Synchronization.h"
#include "widgets/DialogListCtrl.h"
#include "widgets/InkControl.h"
#include "workspace/AttachFileSection.h"
#include "workspace/BillingEntryDialog.h"
#include "workspace/BillingPage.h"
#include "workspace/HandwritingSection.h"
#include "workspace/NoteSection.h"
#include "shell/OpenTicketWindow.h"
#include "workspace/PropertiesSection.h"
#include "workspace/ReplyTextSection.h"
#include "workspace/SectionPage.h"
#include "workspace/TicketWindow.h"

namespace DorvexMobile::test {
namespace {

using namespace std::chrono_literals;
namespace W = Workspace;

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string, which the
// test asserts against.
std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class TicketWindowEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        MainWindowSetup setup;
        setup.host = &desk.host;
        // Every ticket opened from the main window goes through OpenTicketWindow with Work as its
        // callback, so the staff member's actions run while that window is open.
        setup.openTicket = [this](const TicketRecord& ticket, int command) {
            OpenTicketWindow(window.get(), desk.host, ticket, command, [this](TicketWindow& opened) { Work(opened); });
        };
        window = std::make_unique<MainWindow>(std::move(setup));
        window->show();
        // Counts finished list loads so SyncAndWait can tell apart a reload that follows its own
        // sync.
        QObject::connect(window->Loader(), &TicketListLoader::Finished, [this] { ++loads; });
    }
    void TearDown() override {
        // The window is destroyed only after any running sync has stopped, waiting up to 30
        // seconds.
        if (window) WaitFor([&] { return !window->Sync()->IsRunning(); }, 30s);
    }
    void SyncAndWait() {
        // Loads are counted before the click so an earlier load does not end the wait; the wait
        // needs the sync stopped, a newer load finished and the progress strip hidden.
        const int before = loads;
        window->SyncKey()->click();
        ASSERT_TRUE(WaitFor([&] { return !window->Sync()->IsRunning() && loads > before && !window->Progress()->isVisible(); },
                            60s));
    }

    // What the staff member does in the window, offline.
    void Work(TicketWindow& opened) {
        // Showing the window and processing events lays out its pages before any widget is used.
        opened.resize(480, 800);
        opened.show();
        QCoreApplication::processEvents();

        opened.ShowPage(W::BillingTab);
        // The runner stands in for running the dialog: it fills 45 worked and 30 billable with a
        // note, finishes, waits for the entry to reach the queue, then returns the result the
        // billing key acts on.
        opened.Billing()->SetDialogRunner([](BillingEntryDialog& dialog) {
            dialog.Worked()->setText(QStringLiteral("45"));
            dialog.Billable()->setText(QStringLiteral("30"));
            dialog.Notes()->setPlainText(QStringLiteral("Looked at the printer's logs"));
            dialog.Done();
            EXPECT_TRUE(WaitForQueueWrites());
            return dialog.result();
        });
        opened.ShownBar()->Key(W::Command::AddBilling)->click();

        opened.ShowPage(W::ReplyTab);
        SectionPage& reply = *opened.ReplyPage();
        reply.ReplyText()->Edit()->setPlainText(QStringLiteral("Hello, it's fixed now: see the attached log."));
        reply.AttachFile()->FileBox()->setText(QString::fromStdString(filePath));
        QComboBox* status = reply.Properties()->Box(PROPERTY_STATUS);
        // Whichever of the first two statuses is not current gets chosen, so the change is a real
        // one; findData then selects it by its value.
        newStatus = status->itemData(status->currentIndex() == 0 ? 1 : 0).toInt();
        status->setCurrentIndex(status->findData(newStatus));
        reply.Note()->Edit()->setPlainText(QStringLiteral("Customer called twice."));
        // Section 4 is opened so its ink pane is laid out before the stroke is drawn in it.
        reply.Stack()->OpenSection(4);
        QCoreApplication::processEvents();
        InkControl& pane = *reply.Handwriting()->Pane();
        Stroke(&pane, {{10, 10}, {60, 40}, {90, 12}});
        // Ok queues the reply, file, status, note and sketch offline; closed records whether the
        // window had shut once the queue writes finished.
        opened.ShownBar()->Key(Command::Ok)->click();
        EXPECT_TRUE(WaitForQueueWrites());
        closed = !opened.isVisible();
        // The sketch file saved with the reply is read back so the server's copy can be compared
        // byte for byte.
        sketchPath = QueryText("SELECT hw_filename FROM replies");
        sketchBytes = Bytes(sketchPath);
    }

    ServedDesk desk;
    std::unique_ptr<MainWindow> window;
    int loads = 0;
    std::string filePath;
    // Stays -1 until Work picks a status.
    int newStatus = -1;
    bool closed = false;
    std::string sketchPath, sketchBytes;
};

TEST_F(TicketWindowEndToEnd, WorkDoneOfflineReachesTheServerWithTheNextSync) {
    // A first sync fills the list so there is a row to open.
    SyncAndWait();
    ASSERT_GT(window->List()->Count(), 0);
    dvx::test::TempDir dir;
    filePath = (dir / "printer-log.txt").string();
    // Text with a binary tail, so the upload has to keep every byte unchanged.
    const std::string fileBytes = "08:00 paper jam\n08:05 cleared by Dana's hand\n\x01\x02\xff binary tail";
    std::ofstream(filePath, std::ios::binary) << fileBytes;

    window->List()->SelectRow(0);
    const std::int32_t ticketid = window->List()->Row(0)->ticketid;
    // The checks that follow need Work to have run by the time this call returns; on failure the
    // message is the last box shown, if any.
    window->RunQuickAction(Command::OpenReply);
    ASSERT_TRUE(closed) << (desk.host.Boxes().empty() ? "" : desk.host.Boxes().back().text.ToUtf8());
    ASSERT_FALSE(sketchBytes.empty()) << sketchPath;
    // Bytes 1 to 3 of a PNG signature spell PNG.
    EXPECT_EQ(sketchBytes.substr(1, 3), "PNG");
    // Each kind of offline work is queued as exactly one row.
    for (const char* table : {"replies", "newnotes", "propchanges", "billable"})
        EXPECT_EQ(std::stoi(QueryText(std::string("SELECT count(*) FROM ") + table)), 1) << table;

    SyncAndWait();
    EXPECT_FALSE(BoxShown(desk.host, u"One or more synchronization operations were unsuccessful."));
    // After the sync every queue table is empty, including forward and deletes, which were never
    // written to.
    for (const char* table : {"replies", "newnotes", "propchanges", "billable", "forward", "deletes"})
        EXPECT_EQ(std::stoi(QueryText(std::string("SELECT count(*) FROM ") + table)), 0) << table;

    desk.Server().WithDesk([&](dvx::server::Desk& d) {
        const dvx::server::Ticket* ticket = d.FindTicket(ticketid);
        ASSERT_NE(ticket, nullptr);
        ASSERT_FALSE(ticket->posts.empty());
        const dvx::server::Post& post = ticket->posts.back();
        EXPECT_EQ(post.contents, "Hello, it's fixed now: see the attached log.");
        std::vector<std::string> files;
        for (const dvx::server::Attachment& file : ticket->attachments)
            if (file.postid == post.id) files.push_back(file.data);
        // The reply post holds exactly two attachments, the chosen file and the sketch, matched by
        // content rather than by order.
        EXPECT_EQ(files.size(), 2u);
        EXPECT_NE(std::find(files.begin(), files.end(), fileBytes), files.end());
        EXPECT_NE(std::find(files.begin(), files.end(), sketchBytes), files.end());
        EXPECT_EQ(ticket->statusid, newStatus);
        ASSERT_FALSE(ticket->notes.empty());
        EXPECT_EQ(ticket->notes.back().contents, "Customer called twice.");
        ASSERT_FALSE(ticket->billing.empty());
        EXPECT_EQ(ticket->billing.back().timespent, 45);
        EXPECT_EQ(ticket->billing.back().timebillable, 30);
        EXPECT_EQ(ticket->billing.back().notes, "Looked at the printer's logs");
    });
}

}  // namespace
}  // namespace DorvexMobile::test
