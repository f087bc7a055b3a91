/*
 * Checks that Sessions ids lapse after the idle time, at Close and at ExpireAll, and that 200
 * opened ids are all distinct.
 */
#include <gtest/gtest.h>

#include <set>

#include "server/Sessions.h"

namespace dvx::server {
namespace {

using namespace std::chrono_literals;

TEST(ServerSessions, LapseAfterIdleTimeAndAtLogout) {
    Sessions sessions(60s);
    auto t0 = Sessions::Clock::time_point{} + 1000s;
    std::string a = sessions.Open(1, t0);
    std::string b = sessions.Open(2, t0);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.size(), 32u);

    // Each successful StaffOf refreshes the session, so at +100s a was last used 50s earlier,
    // while b, unused since t0, is past 60s at +61s.
    EXPECT_EQ(sessions.StaffOf(a, t0 + 50s), 1);
    EXPECT_EQ(sessions.StaffOf(a, t0 + 100s), 1);  // use keeps a session alive
    EXPECT_EQ(sessions.StaffOf(b, t0 + 61s), std::nullopt);
    EXPECT_EQ(sessions.StaffOf(b, t0 + 62s), std::nullopt);  // and it stays gone

    sessions.Close(a);
    EXPECT_EQ(sessions.StaffOf(a, t0 + 101s), std::nullopt);
    // An empty id finds nothing.
    EXPECT_EQ(sessions.StaffOf("", t0), std::nullopt);

    std::string c = sessions.Open(3, t0);
    sessions.ExpireAll();
    EXPECT_EQ(sessions.StaffOf(c, t0), std::nullopt);
}

TEST(ServerSessions, IdsDoNotRepeat) {
    Sessions sessions;
    std::set<std::string> ids;
    for (int i = 0; i < 200; ++i) ids.insert(sessions.Open(1));
    EXPECT_EQ(ids.size(), 200u);
}

}  // namespace
}  // namespace dvx::server
