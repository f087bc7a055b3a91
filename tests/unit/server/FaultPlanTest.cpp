/*
 * Checks FaultPlan's text form and its countdown. Parse turns a comma-separated list of entries
 * into an ordered list of faults that Faults() exposes. Each entry is a kind with optional
 * "=value", "@command" and "*count" parts. Take hands one request the faults that match its
 * command and uses up counted ones. The second test calls Take several times on one plan, so each
 * of its assertions depends on the calls before it.
 */
#include <gtest/gtest.h>

#include "server/Faults.h"

namespace dvx::server {
namespace {

TEST(ServerFaultPlan, ParsesEveryFormAndRejectsNonsense) {
    // Spaces around entries and empty space after commas are accepted, and the parsed list keeps
    // the given order, so f[i] is the i-th entry.
    FaultPlan plan = FaultPlan::Parse(" slow=4096@fetch, expire , drop*2, wrong-digest@login*1,malformed-xml,"
                                      "bad-attachment-md5,truncate@push, endless@logout, attachment-size=10@fetch,"
                                      "stall=130@push*1");
    const auto& f = plan.Faults();
    ASSERT_EQ(f.size(), 10u);
    EXPECT_EQ(f[0].kind, FaultKind::Slow);
    EXPECT_EQ(f[0].value, 4096);
    EXPECT_EQ(f[0].command, "fetch");
    // With no "*count" a fault never runs out, which shows as remaining -1; Expire below is the
    // one kind that defaults to a single use.
    EXPECT_EQ(f[0].remaining, -1);
    EXPECT_EQ(f[1].kind, FaultKind::Expire);
    EXPECT_EQ(f[1].remaining, 1);  // "-1 on the next request" unless told otherwise
    EXPECT_EQ(f[2].remaining, 2);
    EXPECT_EQ(f[3].command, "login");
    EXPECT_EQ(f[6].kind, FaultKind::Truncate);
    EXPECT_EQ(f[7].kind, FaultKind::Endless);
    EXPECT_EQ(f[8].kind, FaultKind::AttachmentSize);
    EXPECT_EQ(f[8].value, 10);
    EXPECT_EQ(f[9].kind, FaultKind::Stall);
    EXPECT_EQ(f[9].value, 130);
    EXPECT_EQ(f[9].command, "push");
    EXPECT_EQ(f[9].remaining, 1);
    EXPECT_TRUE(FaultPlan::Parse("").Empty());
    EXPECT_TRUE(FaultPlan::Parse(" , ").Empty());

    // Each entry breaks one rule. It may lack a positive value its kind requires, give a value to
    // a kind that takes none ("drop=3", "endless=1"), name a command after "@" that is refused,
    // give a zero or non-numeric count, or name an unknown or wrongly cased kind.
    for (const char* bad : {"slow", "slow=0", "slow=fast", "drop=3", "drop@upload", "drop*0", "drop*x", "explode",
                            "Drop", "endless=1", "attachment-size", "attachment-size=0", "stall", "stall=0",
                            "stall=-5"}) {
        EXPECT_THROW(FaultPlan::Parse(bad), std::invalid_argument) << bad;
    }
}

TEST(ServerFaultPlan, TakeHitsMatchingCommandsAndCountsDown) {
    // Four faults: expire only on push, drop on any command twice, slow on fetch with no limit,
    // and stall on push once.
    FaultPlan plan = FaultPlan::Parse("expire@push, drop*2, slow=100@fetch, stall=3@push*1");

    // login matches only the unscoped drop, which leaves that drop with one use.
    ActiveFaults login = plan.Take("login");
    EXPECT_TRUE(login.drop);
    EXPECT_FALSE(login.expire);
    EXPECT_EQ(login.slowBytesPerSecond, 0);

    EXPECT_EQ(login.stallSeconds, 0);

    ActiveFaults push = plan.Take("push");
    EXPECT_TRUE(push.expire);
    EXPECT_TRUE(push.drop);  // second and last drop
    EXPECT_EQ(push.stallSeconds, 3);

    ActiveFaults fetch = plan.Take("fetch");
    EXPECT_FALSE(fetch.drop);
    EXPECT_EQ(fetch.slowBytesPerSecond, 100);

    // Both push-scoped faults and the drop are used up by now and gone from the list, so a second
    // push meets no expire.
    EXPECT_FALSE(plan.Take("push").expire);  // spent
    ASSERT_EQ(plan.Faults().size(), 1u);     // only the endless slow answer is left
    EXPECT_EQ(plan.Take("fetch").slowBytesPerSecond, 100);
}

}  // namespace
}  // namespace dvx::server
