#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

#include "UiTestSupport.h"
#include "core/Settings.h"
#include "exchange/PushResults.h"
#include "exchange/XMLMgr.h"
#include "server/HelpDeskServer.h"
#include "shell/Ids.h"
#include "shell/MainWindow.h"
#include "shell/ProgressStrip.h"
#include "shell/QtHost.h"
#include "shell/TicketView.h"
#include "shell/TreeViewMgr.h"
#include "store/DatabaseLifecycle.h"
#include "store/SQLiteTickets.h"
#include "app/Synchronization.h"
#include "workspace/BillingEntryDialog.h"
#include "workspace/PropertiesSection.h"

namespace DorvexMobile::test {
namespace {

using namespace std::chrono_literals;

// Holds what a synchronisation stage holds during its network work (the login store, then the
// verdicts) on another thread, until released or until the deadline passes: a user-interface
// thread that waits for either is then reported instead of hanging the run.
class StageLocksHeld {
public:
    StageLocksHeld() {
        holder_ = std::thread([this] {
            XMLMgrLock mgr;
            PushResultsLock results;
            std::unique_lock lock(mutex_);
            held_ = true;
            changed_.notify_all();
            if (!changed_.wait_for(lock, 15s, [this] { return released_; })) expired_ = true;
        });
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return held_; });
    }
    ~StageLocksHeld() {
        Release();
        holder_.join();
    }
    // True when the user-interface thread got here before the deadline.
    bool Release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
        return !expired_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool released_ = false;
    bool expired_ = false;
    std::thread holder_;
};

// Ends the test program with a message when the user-interface thread stops answering: a frozen
// window must fail the run, not stall it until the suite's timeout.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit) {
        thread_ = std::thread([this, limit] {
            std::unique_lock lock(mutex_);
            if (!done_cv_.wait_for(lock, limit, [this] { return done_; })) {
                std::fprintf(stderr, "The window froze: the user-interface thread did not come back.\n");
                std::abort();
            }
        });
    }
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    std::thread thread_;
};

constexpr int kNameSorts[] = {Command::SortDepartment, Command::SortStatus, Command::SortPriority};

// Everything the window draws from the login data, drawn while a stage holds its locks.
TEST(NoFreeze, TheWindowDrawsTheLoginDataWhileAStageHoldsItsLocks) {
    LocalDesk desk;
    desk.AddTickets(LocalDesk::DefaultTickets(std::time(nullptr)));
    desk.LogIn();
    auto window = desk.OpenWindow();
    window->show();
    desk.Load(*window);
    ASSERT_GT(window->List()->Count(), 0);
    window->List()->SelectRow(0);

    StageLocksHeld held;
    for (int sort : kNameSorts) {
        ASSERT_TRUE(window->Dispatch(sort));
        window->List()->viewport()->repaint();
    }
    EXPECT_NE(window->BuildQuickActionMenu(), nullptr);
    BillingEntryDialog billing(desk.host, tagBILLABLE{});
    PropertiesSection properties(desk.host);
    properties.FillBoxes();
    window->Tree()->Rebuild(LoginSnapshot{});
    EXPECT_TRUE(held.Release()) << "the user-interface thread waited for a lock a stage holds";
}

// A port nothing listens on: connections to it are refused at once.
int RefusingPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(s);
    return ntohs(address.sin_port);
}

// Answers every box with its escape (or only) button, after painting the list under it, as a
// window uncovered by a closing box does.
class BoxAnswerer {
public:
    explicit BoxAnswerer(MainWindow& window) {
        QObject::connect(&timer_, &QTimer::timeout, [this, &window] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (!box || !box->isVisible()) continue;
                window.List()->viewport()->repaint();
                QAbstractButton* button = box->escapeButton() ? box->escapeButton() : box->buttons().value(0);
                ++answered;
                if (button) button->click();
                return;
            }
        });
        timer_.start(10);
    }
    int answered = 0;

private:
    QTimer timer_;
};

class FailingSync : public ::testing::TestWithParam<int> {};

// The failing log-in shows its boxes from the stage while the stage holds the login store; the
// window behind them keeps painting its rows by their names, and comes back when the last is
// answered.
TEST_P(FailingSync, EveryBoxCanBeAnsweredAndTheListComesBack) {
    LocalDesk desk;
    desk.AddTickets(LocalDesk::DefaultTickets(std::time(nullptr)));
    desk.LogIn();
    char url[64];
    std::snprintf(url, sizeof url, "http://127.0.0.1:%d/", RefusingPort());
    ASSERT_TRUE(dvx::Settings::WriteString(dvx::Settings::kServerUrl, dvx::String::FromUtf8(url)));
    ASSERT_TRUE(dvx::Settings::WriteString(dvx::Settings::kUserName, u"demo"));
    ASSERT_TRUE(dvx::Settings::WriteString(dvx::Settings::kPasswordDigest, u"fe01ce2a7fbac8fafaed7c982a04e229"));

    QtHost host;
    MainWindowSetup setup;
    setup.host = &host;
    auto window = std::make_unique<MainWindow>(std::move(setup));
    host.SetMainWindow(window.get());
    window->show();
    desk.Load(*window);
    const int rows = window->List()->Count();
    ASSERT_GT(rows, 0);
    ASSERT_TRUE(window->Dispatch(GetParam()));

    Watchdog watchdog(60s);
    BoxAnswerer answerer(*window);
    window->SyncKey()->click();
    ASSERT_TRUE(WaitFor([&] { return !window->Sync()->IsRunning() && !window->Progress()->isVisible(); }, 30s));
    EXPECT_GT(answerer.answered, 0) << "the failure was shown";
    EXPECT_NE(window->Sync()->LastEnd(), SyncEnd::Completed);
    EXPECT_TRUE(window->List()->isEnabled());
    EXPECT_EQ(window->List()->Count(), rows);
    window->List()->viewport()->repaint();
}

INSTANTIATE_TEST_SUITE_P(ByName, FailingSync, ::testing::ValuesIn(kNameSorts));

// A slow log-in holds the login store for seconds; the window keeps painting its named rows.
TEST(SlowLogIn, TheWindowKeepsPaintingDuringTheStage) {
    ServedDesk desk;
    MainWindowSetup setup;
    setup.host = &desk.host;
    auto window = std::make_unique<MainWindow>(std::move(setup));
    window->show();
    QStringList statuses;
    QObject::connect(window->Progress(), &ProgressStrip::StatusShown, [&](const QString& text) { statuses << text; });
    window->SyncKey()->click();
    ASSERT_TRUE(WaitFor([&] { return !window->Sync()->IsRunning() && window->List()->Count() > 0; }, 60s));
    ASSERT_TRUE(window->Dispatch(Command::SortStatus));

    desk.Server().SetFaults(dvx::server::FaultPlan::Parse("slow=2000@login"));
    Watchdog watchdog(60s);
    statuses.clear();
    window->SyncKey()->click();
    ASSERT_TRUE(WaitFor([&] { return statuses.contains(QStringLiteral("Logging in...")); }, 30s));
    int paints = 0;
    QTimer painter;
    QObject::connect(&painter, &QTimer::timeout, [&] {
        window->List()->viewport()->repaint();
        ++paints;
    });
    painter.start(20);
    ASSERT_TRUE(WaitFor([&] { return paints >= 20; }, 30s));
    EXPECT_TRUE(window->Sync()->IsRunning()) << "painted during the log-in";
    painter.stop();
    ASSERT_TRUE(WaitFor([&] { return !window->Sync()->IsRunning(); }, 60s));
    EXPECT_EQ(window->Sync()->LastEnd(), SyncEnd::Completed);
}

// Another thread reaches for the verdicts' lock while the error-list question is open: a window
// that held it there would keep the verdicts from every stage for as long as the user thinks.
class VerdictsProbingHost final : public dvx::Host {
public:
    explicit VerdictsProbingHost(dvx::Host& inner) : inner_(inner) {}

    dvx::MessageAnswer ShowMessage(const dvx::String& title, const dvx::String& text, dvx::MessageButtons buttons,
                                   dvx::MessageIcon icon) override {
        if (text.View().starts_with(u"One or more synchronization operations were unsuccessful.")) {
            // Kept beyond this call: a probe stuck behind this thread is waited for only after it.
            probe_ = std::async(std::launch::async, [] { PushResultsLock results; });
            verdictsFree = probe_.wait_for(5s) == std::future_status::ready;
            ++questions;
        }
        return inner_.ShowMessage(title, text, buttons, icon);
    }
    void BeginWaitCursor() override { inner_.BeginWaitCursor(); }
    void EndWaitCursor() override { inner_.EndWaitCursor(); }
    void PostToMainWindow(int message) override { inner_.PostToMainWindow(message); }

    int questions = 0;
    bool verdictsFree = false;

private:
    dvx::Host& inner_;
    std::future<void> probe_;
};

TEST(ErrorListQuestion, IsAskedWithoutHoldingTheVerdicts) {
    ServedDesk desk;
    {
        SQLiteTickets connection;
        ASSERT_TRUE(connection.Open(DefaultDatabasePath()));
        ASSERT_TRUE(connection.Exec(u"INSERT INTO propchanges VALUES (987654, 2, 2)"));  // rejected
    }
    VerdictsProbingHost host(desk.host);
    MainWindowSetup setup;
    setup.host = &host;
    auto window = std::make_unique<MainWindow>(std::move(setup));
    window->show();
    window->SyncKey()->click();
    ASSERT_TRUE(WaitFor([&] { return !window->Sync()->IsRunning() && !window->Progress()->isVisible(); }, 60s));
    ASSERT_EQ(window->Sync()->LastEnd(), SyncEnd::Completed);
    ASSERT_EQ(host.questions, 1);
    EXPECT_TRUE(host.verdictsFree) << "the user-interface thread held the verdicts while it asked";
    EXPECT_EQ(window->Sync()->LastReport().errorList.size(), 1u);
}

}  // namespace
}  // namespace DorvexMobile::test
