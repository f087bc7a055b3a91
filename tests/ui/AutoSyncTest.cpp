/*
 * Drives the main window's automatic synchronisation against a served demo desk. The fixture's
 * Open stores the interval and builds the window with a one-second unit, so an interval of 1 fires
 * every second. Each run's outcome from SyncFinished is collected in finished. Tests wait on those
 * outcomes or on the AutoSync counters. TearDown switches the interval back to 0 and waits until
 * neither the automatic nor the manual synchronisation is running, so no run outlives the window.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QSpinBox>
#include <QTest>

#include "UiTestSupport.h"
#include "core/Settings.h"
#include "settings/MiscPage.h"
#include "shell/AutoSync.h"
#include "shell/MainWindow.h"
#include "shell/SyncErrorList.h"
#include "shell/TicketView.h"
#include "app/Synchronization.h"

namespace DorvexMobile::test {
namespace {

using namespace std::chrono_literals;

// The window over the served demo desk, counting its interval in seconds instead of minutes.
class AutomaticSync : public ::testing::Test {
protected:
    void Open(std::uint32_t interval) {
        // The setting is written before the window exists, and autoSyncUnit below turns the stored
        // number into seconds, so 1 means one run per second rather than per minute.
        ASSERT_TRUE(dvx::Settings::WriteNumber(dvx::Settings::kAutoSync, interval));
        MainWindowSetup setup;
        setup.host = &desk.host;
        setup.autoSyncUnit = 1s;
        window = std::make_unique<MainWindow>(std::move(setup));
        window->show();
        // Appends each run's outcome in order, so finished[0] and finished[1] are the first two
        // runs.
        QObject::connect(window->Automatic(), &AutoSync::SyncFinished, [this](bool ok) { finished.push_back(ok); });
    }
    void TearDown() override {
        if (window) {
            // Only when a window was opened: switching the interval off and waiting up to 60 s
            // keeps a run in progress from touching the window after the fixture is gone.
            ASSERT_TRUE(dvx::Settings::WriteNumber(dvx::Settings::kAutoSync, 0));
            WaitFor([&] { return !window->Automatic()->IsRunning() && !window->Sync()->IsRunning(); }, 60s);
        }
    }

    ServedDesk desk;
    std::unique_ptr<MainWindow> window;
    std::vector<bool> finished;
};

TEST_F(AutomaticSync, OffByDefaultAndSetOnTheMiscPage) {
    EXPECT_EQ(dvx::Settings::ReadAutoSync(), 0u);
    MiscPage page(desk.host, nullptr);
    EXPECT_EQ(page.AutoSyncMinutes()->value(), 0);
    page.AutoSyncMinutes()->setValue(15);
    ASSERT_TRUE(page.ValidateAndSave());
    EXPECT_EQ(dvx::Settings::ReadAutoSync(), 15u);
    // A freshly built page reads the value back, which shows it was saved to the settings rather
    // than kept in the first page.
    EXPECT_EQ(MiscPage(desk.host, nullptr).AutoSyncMinutes()->value(), 15);
}

TEST_F(AutomaticSync, RunsEveryIntervalThroughTheSyncKeysPath) {
    Open(1);
    ASSERT_TRUE(WaitFor([&] { return finished.size() >= 2; }, 60s));
    EXPECT_EQ(finished[0], true);
    EXPECT_EQ(finished[1], true);
    EXPECT_EQ(window->Sync()->LastEnd(), SyncEnd::Completed);
    EXPECT_GT(window->List()->Count(), 10) << "the list is filled as after the Sync key";
    // A successful automatic run shows no message box.
    EXPECT_TRUE(desk.host.Boxes().empty());
}

TEST_F(AutomaticSync, WaitsWhileSomethingModalIsOpenAndCatchesUpAfter) {
    Open(1);
    ASSERT_TRUE(WaitFor([&] { return finished.size() >= 1; }, 60s));
    // Stands for the ticket window, which is modal as every dialog is.
    QDialog ticketWindow(window.get());
    // Application-modal, so it blocks the main window the way a ticket window would.
    ticketWindow.setWindowModality(Qt::ApplicationModal);
    ticketWindow.show();
    // Lets any run already under way end before the Started count is taken.
    ASSERT_TRUE(WaitFor([&] { return !window->Automatic()->IsRunning(); }, 60s));
    const int started = window->Automatic()->Started();
    // Three intervals pass with the window open.
    QEventLoop loop;
    QTimer::singleShot(3500ms, &loop, &QEventLoop::quit);
    loop.exec();
    // 3.5 s spans three one-second intervals, yet no run may start while the modal dialog is open.
    EXPECT_EQ(window->Automatic()->Started(), started);
    ticketWindow.close();
    // Closing the dialog must let a run start soon, within 10 s, rather than never.
    EXPECT_TRUE(WaitFor([&] { return window->Automatic()->Started() > started; }, 10s));
}

TEST_F(AutomaticSync, ARefusedLoginIsListedWithoutABoxAndTheNextOneStillRuns) {
    // Overwrites the stored password digest before the window opens; both automatic runs are then
    // expected to fail at login.
    ASSERT_TRUE(dvx::Settings::WriteString(dvx::Settings::kPasswordDigest, u"00000000000000000000000000000000"));
    Open(1);
    ASSERT_TRUE(WaitFor([&] { return finished.size() >= 2; }, 60s));
    EXPECT_EQ(finished[0], false);
    EXPECT_EQ(finished[1], false);
    EXPECT_TRUE(desk.host.Boxes().empty()) << dvx::ToUtf8(desk.host.Boxes().front().text.View());
    SyncErrorList* list = window->Automatic()->ErrorList();
    ASSERT_NE(list, nullptr);
    // A failed automatic run is reported in the visible error list window instead of a message
    // box.
    EXPECT_TRUE(list->isVisible());
    const QString listed = list->View()->toPlainText();
    EXPECT_TRUE(listed.contains(QStringLiteral("n/a"))) << listed.toStdString();
    // Two intervals refused alike: each text once.
    const std::vector<tagSYNCERROR>& errors = window->Automatic()->Errors();
    ASSERT_FALSE(errors.empty());
    for (std::size_t i = 0; i < errors.size(); ++i)
        for (std::size_t j = i + 1; j < errors.size(); ++j)
            EXPECT_FALSE(errors[i].message == errors[j].message) << dvx::ToUtf8(errors[i].message.View());
    // Over part of the window only, with the focus, so that Escape closes it.
    EXPECT_LT(list->height(), window->height());
    // The list lies inside the main window's geometry and is active, so the Escape key reaches it
    // and closes it.
    EXPECT_TRUE(window->geometry().contains(list->geometry()));
    EXPECT_TRUE(QTest::qWaitForWindowActive(list));
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_TRUE(WaitFor([&] { return window->Automatic()->ErrorList() == nullptr; }));

    // The user's own Sync key still shows its boxes.
    ASSERT_TRUE(dvx::Settings::WriteNumber(dvx::Settings::kAutoSync, 0));
    ASSERT_TRUE(WaitFor([&] { return !window->Automatic()->IsRunning() && !window->Sync()->IsRunning(); }, 60s));
    window->SyncKey()->click();
    EXPECT_TRUE(WaitFor([&] { return !desk.host.Boxes().empty(); }, 60s));
}

}  // namespace
}  // namespace DorvexMobile::test
