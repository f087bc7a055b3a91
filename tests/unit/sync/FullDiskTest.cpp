// A disk that fills up at any write of a synchronisation, and stays full: a reply the server
// accepted is sent once, however many synchronisations meet the fault before it goes away.
#include <filesystem>

#include "FaultVfs.h"
#include "SyncFixture.h"
#include "server/Desk.h"
#include "store/DatabaseLifecycle.h"
#include "store/OutboxFile.h"

namespace DorvexMobile::test {
namespace {

struct StuckCase {
    const char* name;
    dvx::test::FaultOperation operation;
    int code;
    bool persistent;  // the disk stays full
};

void PrintTo(const StuckCase& c, std::ostream* os) { *os << c.name; }

class FullDiskTest : public SyncFixture, public ::testing::WithParamInterface<StuckCase> {
protected:
    int Copies(const std::string& text) {
        int n = 0;
        server->WithDesk([&](dvx::server::Desk& d) {
            for (const auto& [id, t] : d.tickets)
                for (const auto& p : t.posts) n += p.contents == text;
        });
        return n;
    }

    dvx::test::FaultVfs vfs;
};

TEST_P(FullDiskTest, AnAcceptedReplyIsSentOnceWhileTheFaultLasts) {
    const StuckCase& c = GetParam();
    ASSERT_EQ(Sync(), SyncEnd::Completed);
    const std::string ticket = std::to_string(DeskTicketId(0));
    // A safety net far above the writes of one synchronisation.
    constexpr long kMostCalls = 400;
    for (long n = 1; n <= kMostCalls; ++n) {
        const std::string text = "Reply " + std::to_string(n);
        Exec("REPLACE INTO replies VALUES(" + ticket + ",'" + text + "','','')");
        vfs.Arm(c.operation, n, c.code, c.persistent);
        const SyncEnd first = Sync();
        const bool fired = vfs.Fired();
        // The fault lasts: another synchronisation, as cron would start, meets it again.
        Sync();
        Sync();
        vfs.Disarm();
        SCOPED_TRACE(c.name + std::string(", N=") + std::to_string(n));
        ASSERT_EQ(Sync(), SyncEnd::Completed);
        EXPECT_EQ(Copies(text), 1);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM replies"), 0);
        EXPECT_FALSE(std::filesystem::exists(OutboxPath(DefaultDatabasePath()).ToUtf8()));
        if (HasFailure()) break;
        if (!fired) {
            EXPECT_EQ(first, SyncEnd::Completed);
            break;
        }
        ASSERT_LT(n, kMostCalls) << "the synchronisation never gets past the fault";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FullDiskTest,
    ::testing::Values(StuckCase{"DiskFullFromTheNthWriteOn", dvx::test::FaultOperation::Write, SQLITE_FULL, true},
                      StuckCase{"NthWriteFails", dvx::test::FaultOperation::Write, SQLITE_FULL, false},
                      StuckCase{"NthSyncFails", dvx::test::FaultOperation::Sync, SQLITE_IOERR_FSYNC, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace DorvexMobile::test
