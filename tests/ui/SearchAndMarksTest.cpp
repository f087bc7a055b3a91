/*
 * Drives the main window's incremental search bar and its "new since the last download" bold marks
 * against a served demo desk, and checks that they agree with the command-line entry point run
 * in-process on the same profile. The WindowSearch fixture builds the window, synchronises once
 * and waits for the search index. Signals raise a count of list loads and a count of result
 * batches, and each helper saves a count before acting and waits for it to rise. Tests type into
 * the field, reload, change the served desk between synchronisations, or delete and rebuild the
 * index, then compare the list's ticket ids with the JSON ids the command prints.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <filesystem>
#include <sstream>

#include "UiTestSupport.h"
#include "cli/Command.h"
#include "server/HelpDeskServer.h"
#include "shell/ListSearch.h"
#include "shell/MainWindow.h"
#include "shell/ProgressStrip.h"
#include "shell/TicketListLoader.h"
#include "shell/TicketView.h"
#include "store/DatabaseLifecycle.h"
#include "store/SQLite.h"
#include "store/SearchFile.h"
#include "store/SearchIndex.h"
#include "store/SideFile.h"
#include "store/TicketRecord.h"
#include "app/Synchronization.h"

namespace DorvexMobile::test {
namespace {

using namespace std::chrono_literals;
using Ids = std::vector<int>;

// The window over the served demo desk after a first synchronisation.
class WindowSearch : public ::testing::Test {
protected:
    // The openTicket callback only records the opened ticket's id, so a test can see that the open
    // command reached it without a ticket view being shown.
    void SetUp() override {
        MainWindowSetup setup;
        setup.host = &desk.host;
        setup.openTicket = [this](const TicketRecord& ticket, int) { opened.push_back(ticket.ticketid); };
        window = std::make_unique<MainWindow>(std::move(setup));
        window->show();
        // A zero pause so the tests don't wait between the last key and a search; Type only waits
        // on the ResultsShown count.
        window->Search()->SetTypingPause(0);
        // Loads and results only ever grow; helpers compare against a count saved before acting,
        // so a signal from an earlier load or search can't satisfy a later wait.
        QObject::connect(window->Loader(), &TicketListLoader::Finished, [this] { ++loads; });
        QObject::connect(window->Search(), &ListSearch::ResultsShown, [this] { ++results; });
        SyncAndWait();
    }
    void TearDown() override {
        // Waits for any synchronisation still running before the window and the desk go away; the
        // result is ignored, so teardown itself never fails a test.
        if (window) WaitFor([&] { return !window->Sync()->IsRunning(); }, 30s);
    }
    // Needs a new load after the click, a Completed end and a finished index, so a search
    // afterwards sees the downloaded tickets. An ASSERT failing here only leaves this helper; the
    // test carries on and fails at its own checks.
    void SyncAndWait() {
        const int before = loads;
        window->SyncKey()->click();
        ASSERT_TRUE(WaitFor([&] { return !window->Sync()->IsRunning() && loads > before; }, 60s));
        ASSERT_EQ(window->Sync()->LastEnd(), SyncEnd::Completed);
        ASSERT_TRUE(window->Search()->WaitUntilIndexed(30s));
    }
    // Reloads the list from the database without synchronising, and waits for the load count to
    // pass the saved one.
    void Reload() {
        const int before = loads;
        window->StartLoading();
        ASSERT_TRUE(WaitFor([&] { return loads > before; }));
    }
    // Ticket ids in row order, so comparisons also check order, not just membership.
    Ids ListIds() const {
        Ids ids;
        for (int i = 0; i < window->List()->Count(); ++i) ids.push_back(window->List()->Row(i)->ticketid);
        return ids;
    }
    // Ids of the rows drawn bold, in row order; an empty vector means no ticket is marked.
    Ids BoldIds() const {
        Ids ids;
        for (int i = 0; i < window->List()->Count(); ++i)
            if (window->List()->Row(i)->bold) ids.push_back(window->List()->Row(i)->ticketid);
        return ids;
    }
    // The field is cleared first, so each call searches only its own words, then keyClicks types
    // them one key at a time. The wait needs a new result batch while filtering is on; the words
    // are printed on failure.
    void Type(const char* words) {
        const int before = results;
        QLineEdit* field = window->Search()->Field();
        field->clear();
        QTest::keyClicks(field, QString::fromUtf8(words));
        ASSERT_TRUE(WaitFor([&] { return results > before && window->Search()->IsFiltering(); })) << words;
    }
    // dorvex itself, in this process, on the same profile.
    std::string Dorvex(const std::vector<std::string>& arguments, int expectedStatus = 0,
                       std::string* errors = nullptr) {
        std::istringstream in;
        std::ostringstream out, err;
        // Output goes to string streams and the input stream is empty, so the command reads
        // nothing from a user.
        dvx::cli::Terminal terminal(in, out, err, false, false, false);
        // A status other than the expected one fails with the command's error text; the caller can
        // also take that text through errors.
        EXPECT_EQ(dvx::cli::RunDorvex(arguments, terminal), expectedStatus) << err.str();
        if (errors) *errors = err.str();
        return out.str();
    }
    // Finds each occurrence of the key "ticketid": and parses the number after it; the key with
    // its quotes and colon is 11 characters, hence at + 11. For {"ticketid":42,...} it yields 42.
    // Ids come in the order they appear in the text, and stoi throws if no number follows the key.
    static Ids JsonTicketIds(const std::string& json) {
        Ids ids;
        for (std::size_t at = json.find("\"ticketid\":"); at != std::string::npos;
             at = json.find("\"ticketid\":", at + 1))
            ids.push_back(std::stoi(json.substr(at + 11)));
        return ids;
    }

    // Declared before window, so the window is destroyed first and never outlives the desk it
    // talks to.
    ServedDesk desk;
    std::unique_ptr<MainWindow> window;
    int loads = 0;
    int results = 0;
    Ids opened;
};

// Row 3 is selected before searching, so the test can check that Escape restores both the order
// and the selection. Each query's rows must equal the command's search with a limit of 500 in
// JSON.
TEST_F(WindowSearch, CtrlFFiltersAsYouTypeLikeDorvexSearchAndEscapeGivesTheListBack) {
    ASSERT_GT(window->List()->Count(), 10);
    window->List()->SelectRow(3);
    const Ids before = ListIds();
    const int selected = window->List()->Row(3)->ticketid;

    QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(window->Search()->Bar()->isVisible());
    EXPECT_TRUE(window->Search()->Field()->hasFocus());
    // The bar must sit above the list, not over it.
    EXPECT_LE(window->Search()->Bar()->geometry().bottom(), window->List()->geometry().top());

    for (const char* words : {"vpn", "print*", "\"drops every\"", "demo"}) {
        SCOPED_TRACE(words);
        Type(words);
        const Ids shown = ListIds();
        // The command is expected to exit with 1 exactly when the window showed no match, and 0
        // otherwise.
        EXPECT_EQ(shown, JsonTicketIds(Dorvex({"search", words, "--limit", "500", "--json"}, shown.empty() ? 1 : 0)));
    }
    Type("vpn");
    ASSERT_FALSE(ListIds().empty());
    // The first result's tooltip holds a snippet with the match in square brackets, checked
    // without regard to case.
    const QString snippet = window->List()->Model().data(window->List()->Model().index(0), Qt::ToolTipRole).toString();
    EXPECT_TRUE(snippet.contains(QStringLiteral("[VPN]"), Qt::CaseInsensitive)) << snippet.toStdString();
    Type("zzzqqq");
    EXPECT_TRUE(ListIds().empty());

    // Escape ends filtering, hides the bar and gives back the list as it was before the search,
    // with row 3 still selected and still the same ticket.
    QTest::keyClick(window->Search()->Field(), Qt::Key_Escape);
    EXPECT_FALSE(window->Search()->IsFiltering());
    EXPECT_FALSE(window->Search()->Bar()->isVisible());
    EXPECT_EQ(ListIds(), before);
    EXPECT_EQ(window->List()->SelectedIndex(), 3);
    EXPECT_EQ(window->List()->Row(window->List()->SelectedIndex())->ticketid, selected);

    // Clearing the field does the same as Escape, but leaves the field open.
    window->Search()->Open();
    Type("vpn");
    window->Search()->Field()->clear();
    EXPECT_FALSE(window->Search()->IsFiltering());
    EXPECT_EQ(ListIds(), before);
}

// A reload while filtering raises the load count but the shown rows stay the matches, since the
// search runs again on the new list; closing then gives back the freshly loaded full list, which
// equals the first one because the desk did not change.
TEST_F(WindowSearch, AListFilledWhileSearchingIsWhatEscapeGivesBack) {
    const Ids before = ListIds();
    window->Search()->Open();
    Type("vpn");
    const Ids matches = ListIds();
    const int shown = results;
    Reload();
    ASSERT_TRUE(WaitFor([&] { return results > shown; }));
    EXPECT_EQ(ListIds(), matches) << "the matches stay while the list is filled anew";
    window->Search()->Close();
    EXPECT_EQ(ListIds(), before);
}

// A quick action on a result changes the ticket; the list it gives back must show the change.
TEST_F(WindowSearch, AQuickActionOnAResultShowsInTheListGivenBack) {
    // The queued Yes answers the confirmation that command 40084 brings up, and WaitForQueueWrites
    // lets the stored change land before the row is read.
    window->Search()->Open();
    Type("vpn");
    window->List()->SelectRow(0);
    const int ticket = window->List()->Row(0)->ticketid;
    desk.host.QueueAnswer(dvx::MessageAnswer::Yes);
    window->Dispatch(40084);  // Mark for Deletion
    ASSERT_TRUE(WaitForQueueWrites());
    ASSERT_TRUE(window->List()->Row(0)->flags & kRowMarkedForDeletion);
    const int before = loads;
    window->Search()->Close();
    // Closing the search reloads the list; the ticket is then looked up by id because its row
    // number may differ from the one it had in the results.
    ASSERT_TRUE(WaitFor([&] { return loads > before; }));
    const int row = window->List()->FindRow(ticket);
    ASSERT_GE(row, 0);
    EXPECT_TRUE(window->List()->Row(row)->flags & kRowMarkedForDeletion);
}

// Only a ticket whose last activity moved between two downloads gets the bold mark; the first
// download marks nothing.
TEST_F(WindowSearch, ASecondDownloadMarksOnlyTheTicketThatMovedUntilItIsOpened) {
    EXPECT_EQ(BoldIds(), Ids{}) << "the first download marks nothing";
    const int moved = window->List()->Row(5)->ticketid;
    // Moves one ticket's last activity an hour ahead on the server, so the second download sees
    // exactly that one ticket changed.
    desk.Server().WithDesk([&](dvx::server::Desk& d) { d.tickets.at(moved).lastactivity += 3600; });
    SyncAndWait();
    EXPECT_EQ(BoldIds(), Ids{moved});
    // The command's list of new tickets must match the bold rows and carry "new":true.
    const std::string listed = Dorvex({"tickets", "--all", "--new", "--json"});
    EXPECT_EQ(JsonTicketIds(listed), Ids{moved});
    EXPECT_NE(listed.find("\"new\":true"), std::string::npos);

    // The index is derived data; the marks are the user's and outlive its rebuild.
    {
        // Opens the database and its side file and rebuilds the search index from them; the block
        // closes both handles before the reload.
        dvx::String path, error;
        ASSERT_TRUE(ReadConfiguredPath(path));
        dvx::SQLite database, side;
        ASSERT_TRUE(database.Open(path));
        ASSERT_TRUE(OpenSideFile(path, side));
        ASSERT_TRUE(RebuildSearchIndex(database, side, nullptr, error));
    }
    Reload();
    EXPECT_EQ(BoldIds(), Ids{moved});

    // Found by a search and opened from the results: the mark goes.
    window->Search()->Open();
    // Searches for the moved ticket's own subject, so it is sure to be among the results.
    Type(window->List()->Row(window->List()->FindRow(moved))->subject.ToUtf8().c_str());
    const int row = window->List()->FindRow(moved);
    ASSERT_GE(row, 0);
    EXPECT_TRUE(window->List()->Row(row)->bold) << "results carry the mark too";
    window->List()->SelectRow(row);
    // Command 40060 opens the selected row; the fixture's callback records the id, and the mark
    // clears in the results at once.
    window->Dispatch(40060);
    EXPECT_EQ(opened, Ids{moved});
    EXPECT_FALSE(window->List()->Row(row)->bold);
    window->Search()->Close();
    // The mark stays gone after closing the search, after a reload and in the command's list of
    // new tickets.
    EXPECT_EQ(BoldIds(), Ids{});
    Reload();
    EXPECT_EQ(BoldIds(), Ids{});
    EXPECT_EQ(JsonTicketIds(Dorvex({"tickets", "--all", "--new", "--json"})), Ids{});
}

// The command's show on the moved ticket clears its mark; then the index file and its -wal and
// -shm companions are deleted.
TEST_F(WindowSearch, DorvexShowClearsTheMarkAndSearchRebuildsAMissingIndex) {
    const int moved = window->List()->Row(0)->ticketid;
    std::string displayid;
    desk.Server().WithDesk([&](dvx::server::Desk& d) {
        d.tickets.at(moved).lastactivity += 60;
        displayid = d.tickets.at(moved).displayid;
    });
    SyncAndWait();
    ASSERT_EQ(BoldIds(), Ids{moved});
    Dorvex({"show", displayid});
    Reload();
    EXPECT_EQ(BoldIds(), Ids{});

    dvx::String path;
    ASSERT_TRUE(ReadConfiguredPath(path));
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(SearchFilePath(path).ToUtf8() + suffix);
    std::string err;
    // With the index gone, the search still finds the ticket and reports "Indexing " on the error
    // stream; a second search finds a current index and reports nothing.
    const Ids found = JsonTicketIds(Dorvex({"search", displayid, "--json"}, 0, &err));
    EXPECT_EQ(found, Ids{moved});
    EXPECT_NE(err.find("Indexing "), std::string::npos) << err;
    Dorvex({"search", displayid, "--json"}, 0, &err);
    EXPECT_EQ(err.find("Indexing "), std::string::npos) << "a current index is used as it is: " << err;
}

}  // namespace
}  // namespace DorvexMobile::test
