#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Printers.h"
#include "ScriptedHost.h"
#include "TempDir.h"
#include "server/HelpDeskServer.h"
#include "store/SQLiteTickets.h"
#include "sync/ProgressSink.h"
#include "sync/SyncReport.h"

namespace DorvexMobile::test {

// A front end for the engine tests: records the statuses, keeps the report at the end, and can
// press Cancel when a given stage shows its first status.
class TestView final : public SyncView {
public:
    void ShowStatus(const dvx::String& text) override;
    void ShowPercent(std::int64_t) override {}
    void ClearPercent() override {}
    void RestoreMainWindow() override {}
    void EndSynchronization(const SyncReport& report) override { report_ = report; }
    void ReloadTicketList() override {}

    void CancelInStage(ProgressSink* sink, int stage) {
        sink_ = sink;
        cancelStage_ = stage;
    }
    // Presses Cancel when the status first reads text.
    void CancelAtStatus(ProgressSink* sink, const dvx::String& text) {
        std::lock_guard lock(mutex_);
        sink_ = sink;
        cancelText_ = text;
    }
    const SyncReport& Report() const { return report_; }
    // Called with every status line, on the thread that shows it.
    void OnStatus(std::function<void(const dvx::String&)> call) {
        std::lock_guard lock(mutex_);
        onStatus_ = std::move(call);
    }
    // Every status line shown, in order.
    std::vector<dvx::String> Statuses() const {
        std::lock_guard lock(mutex_);
        return statuses_;
    }

private:
    ProgressSink* sink_ = nullptr;
    std::atomic<int> cancelStage_{0};
    SyncReport report_;
    mutable std::mutex mutex_;
    dvx::String cancelText_;
    std::vector<dvx::String> statuses_;
    std::function<void(const dvx::String&)> onStatus_;
};

// A demo desk served in-process on a free loopback port, a private profile pointed at
// it with an empty database, and the means to run one synchronisation.
class SyncFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs one synchronisation to its end; cancelStage presses Cancel in that stage.
    SyncEnd Sync(int cancelStage = 0);
    // The same, pressing Cancel when the status first reads cancelAtStatus.
    SyncEnd SyncCancelingAt(const dvx::String& cancelAtStatus);
    // Rows a query counts (its first column of the first row).
    int Count(const std::string& sql);
    // The first column of every row, as text.
    std::vector<std::string> Column(const std::string& sql);
    void Exec(const std::string& sql);
    // A ticket of the desk by its position in the download order.
    int DeskTicketId(std::size_t position);
    std::string DisplayId(int ticketid);
    bool BoxShown(const char16_t* text) const;

    dvx::test::IsolatedProfile profile;
    dvx::test::ScriptedHost host;
    std::unique_ptr<dvx::server::HelpDeskServer> server;
    TestView view;
    SyncReport report;
    // What the synchronisations do with a forward an interrupted upload may have delivered.
    HeldForwards heldForwards = HeldForwards::Ask;
    // TLS handshakes of the last synchronisation's requests.
    std::uint32_t fullHandshakes = 0;
    std::uint32_t resumedHandshakes = 0;
};

}  // namespace DorvexMobile::test
