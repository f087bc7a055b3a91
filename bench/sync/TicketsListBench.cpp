// `dorvex tickets --all` over 20,000 tickets as its own process, against a plain program running
// the same list query on the same database file (bare_list_query). The two run in turn, so the
// machine's other load falls on both alike; the ratios are by the clock and by CPU time.
#include <benchmark/benchmark.h>

#include "ChildProcess.h"
#include "store/TicketListQuery.h"

namespace {

using namespace DorvexMobile;
using namespace bench;

constexpr int kTickets = 20000;

void BM_TicketsAllAgainstBareQuery(benchmark::State& state) {
    Profile& profile = TheProfile();
    {
        ServerProcess server(profile.root, kTickets);
        if (server.Url().empty()) {
            state.SkipWithError("dorvex-server did not start");
            return;
        }
        profile.PointAt(server.Url());
        if (Profile::Sync().status != 0) {
            state.SkipWithError("the sync failed");
            return;
        }
    }
    ListQueryInputs inputs = StoredListQueryInputs();
    inputs.viewBits = kViewAll;
    inputs.filter = {};
    const std::string sql = BuildTicketListQuery(inputs).ToUtf8();
    const std::string db = DefaultDatabasePath().ToUtf8();

    double dorvexWall = 0, dorvexCpu = 0, bareWall = 0, bareCpu = 0;
    for (auto _ : state) {
        const ChildEnd dorvex = Run({DORVEX_PATH, "tickets", "--all"});
        const ChildEnd bare = Run({BARE_LIST_QUERY_PATH, db, sql});
        if (dorvex.status != 0 || bare.status != 0) state.SkipWithError("a child failed");
        state.SetIterationTime(dorvex.seconds);
        dorvexWall += dorvex.seconds;
        dorvexCpu += dorvex.cpuSeconds;
        bareWall += bare.seconds;
        bareCpu += bare.cpuSeconds;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["dorvex_ms"] = dorvexWall * 1000 / n;
    state.counters["bare_ms"] = bareWall * 1000 / n;
    state.counters["wall_ratio"] = dorvexWall / bareWall;
    state.counters["cpu_ratio"] = dorvexCpu / bareCpu;
}
BENCHMARK(BM_TicketsAllAgainstBareQuery)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
