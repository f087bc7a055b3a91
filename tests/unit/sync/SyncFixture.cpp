/*
 * Runs engine tests against an in-process demo help desk: SetUp seeds and starts the server,
 * stores its URL, the demo user and the MD5 digest of the demo password in the settings, and
 * creates the schema at the default database path. Sync and SyncCancelingAt each build a
 * ProgressSink over the fixture's host and view, arm one of the view's cancel triggers, wait up to
 * 60 seconds for the run to go idle, keep the report and disarm the trigger. The query helpers
 * open a new connection to that same database on every call.
 */
#include "SyncFixture.h"

#include "core/MD5.h"
#include "core/Settings.h"
#include "server/Seed.h"
#include "store/DatabaseLifecycle.h"
#include "store/SQLiteStatement.h"
#include "sync/Stages.h"

namespace DorvexMobile::test {

using namespace std::chrono_literals;

// Records the status and checks the text trigger under one lock. Clearing cancelText_ makes only
// its first match cancel. The callback is copied and run outside the lock, so it may call Statuses
// or OnStatus without blocking on mutex_.
void TestView::ShowStatus(const dvx::String& text) {
    bool cancel = false;
    std::function<void(const dvx::String&)> call;
    {
        std::lock_guard lock(mutex_);
        statuses_.push_back(text);
        if (sink_ && !cancelText_.IsEmpty() && text == cancelText_) {
            cancelText_.Clear();
            cancel = true;
        }
        call = onStatus_;
    }
    if (call) call(text);
    // The stage trigger is checked after the callback and then zeroed, so it fires once: on the
    // first status shown while the sink is in that stage.
    if (sink_ && cancelStage_ != 0 && sink_->GetStage() == cancelStage_) {
        cancelStage_ = 0;
        cancel = true;
    }
    if (cancel) sink_->Cancel();
}

void SyncFixture::SetUp() {
    server = std::make_unique<dvx::server::HelpDeskServer>();  // loopback, a free port
    server->SeedDemo();
    server->Start();
    dvx::String digest;
    ASSERT_TRUE(dvx::MD5::Digest(std::string(dvx::server::kDemoPassword), digest));
    ASSERT_TRUE(dvx::Settings::WriteString(dvx::Settings::kServerUrl, dvx::String::FromUtf8(server->Url())));
    ASSERT_TRUE(dvx::Settings::WriteString(dvx::Settings::kUserName, dvx::String::FromUtf8(dvx::server::kDemoUser)));
    ASSERT_TRUE(dvx::Settings::WriteString(dvx::Settings::kPasswordDigest, digest));
    // CreateSchema and WriteConfiguredPath get the same path, which is the one Column, Count and
    // Exec later open.
    const dvx::String db = DefaultDatabasePath();
    ASSERT_TRUE(CreateSchema(db));
    ASSERT_TRUE(WriteConfiguredPath(db));
}

void SyncFixture::TearDown() {
    if (server) server->Stop();
    TakeSyncReport();  // the verdicts are process-wide; leave none behind
}

SyncEnd SyncFixture::SyncCancelingAt(const dvx::String& cancelAtStatus) {
    ProgressSink sink(host, view, DefaultStages());
    sink.SetHeldForwards(heldForwards);
    // The trigger is armed before Start so that even the first status can match.
    view.CancelAtStatus(&sink, cancelAtStatus);
    EXPECT_TRUE(sink.Start());
    EXPECT_TRUE(sink.WaitUntilIdle(60s));
    report = sink.LastReport();  // taken by the engine when the run ended, however it ended
    // The trigger is disarmed because the sink is a local that ends with this call.
    view.CancelAtStatus(nullptr, dvx::String());
    return sink.LastEnd();
}

SyncEnd SyncFixture::Sync(int cancelStage) {
    ProgressSink sink(host, view, DefaultStages());
    sink.SetHeldForwards(heldForwards);
    view.CancelInStage(&sink, cancelStage);
    EXPECT_TRUE(sink.Start());
    EXPECT_TRUE(sink.WaitUntilIdle(60s));
    report = sink.LastReport();
    // The window asks about the errors from the copy it was handed; the command line reads it after.
    if (sink.LastEnd() == SyncEnd::Completed) {
        EXPECT_EQ(view.Report().errorList.size(), report.errorList.size());
    }
    const auto share = sink.LastShare();
    // With no share, both handshake counts read zero.
    fullHandshakes = share ? share->FullHandshakes() : 0;
    resumedHandshakes = share ? share->ResumedHandshakes() : 0;
    view.CancelInStage(nullptr, 0);
    return sink.LastEnd();
}

int SyncFixture::Count(const std::string& sql) {
    const auto column = Column(sql);
    // A result of -1 means the query returned no rows; std::stoi throws if the first value is not
    // a number.
    return column.empty() ? -1 : std::stoi(column.front());
}

std::vector<std::string> SyncFixture::Column(const std::string& sql) {
    SQLiteTickets connection;
    EXPECT_TRUE(connection.Open(DefaultDatabasePath()));
    dvx::SQLiteStatement statement;
    const dvx::String text = dvx::String::FromUtf8(sql);
    EXPECT_EQ(connection.Prepare(text.c_str(), statement), 0) << sql;
    std::vector<std::string> values;
    bool done = false;
    while (statement.Step(done)) {
        const char16_t* value = statement.ColumnText(0);
        // A NULL value becomes an empty string.
        values.push_back(value ? dvx::ToUtf8(value) : "");
    }
    EXPECT_FALSE(done) << sql;
    return values;
}

void SyncFixture::Exec(const std::string& sql) {
    SQLiteTickets connection;
    // A failed ASSERT here ends only this helper, and the calling test goes on.
    ASSERT_TRUE(connection.Open(DefaultDatabasePath()));
    ASSERT_TRUE(connection.Exec(dvx::String::FromUtf8(sql))) << sql;
}

int SyncFixture::DeskTicketId(std::size_t position) {
    int id = -1;
    server->WithDesk([&](dvx::server::Desk& desk) {
        auto it = desk.tickets.begin();
        // position must be below the number of desk tickets. The id is the key of that entry in
        // the map's iteration order.
        std::advance(it, static_cast<std::ptrdiff_t>(position));
        id = it->first;
    });
    return id;
}

std::string SyncFixture::DisplayId(int ticketid) {
    std::string id;
    // at throws for a ticket id the desk does not hold.
    server->WithDesk([&](dvx::server::Desk& desk) { id = desk.tickets.at(ticketid).displayid; });
    return id;
}

bool SyncFixture::BoxShown(const char16_t* text) const {
    for (const auto& box : host.Boxes()) {
        // This is a substring match over every message box the host has shown so far.
        if (box.text.View().find(text) != std::u16string_view::npos) return true;
    }
    return false;
}

}  // namespace DorvexMobile::test
