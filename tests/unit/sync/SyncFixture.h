#pragma once
#include <gtest/gtest.h>

#include <atomic>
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
    const SyncReport& Report() const { return report_; }

private:
    ProgressSink* sink_ = nullptr;
    std::atomic<int> cancelStage_{0};
    SyncReport report_;
};

// A demo desk served in-process on a free loopback port, a private profile pointed at
// it with an empty database, and the means to run one synchronisation.
class SyncFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs one synchronisation to its end; cancelStage presses Cancel in that stage.
    SyncEnd Sync(int cancelStage = 0);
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
    // TLS handshakes of the last synchronisation's requests.
    std::uint32_t fullHandshakes = 0;
    std::uint32_t resumedHandshakes = 0;
};

}  // namespace DorvexMobile::test
