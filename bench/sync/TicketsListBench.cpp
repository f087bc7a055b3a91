// `dorvex tickets --all` over 20,000 tickets as its own process, against a plain program running
// the same list query on the same database file and login answer (bare_list_query), whose output
// must be the same bytes. The two run in turn, so the machine's other load falls on both alike;
// the ratios are by the clock and by CPU time.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>

#include "ChildProcess.h"
#include "core/Paths.h"
#include "store/TicketListQuery.h"

namespace {

using namespace DorvexMobile;
using namespace bench;

constexpr int kTickets = 20000;

std::string Contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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
    const std::string login = dvx::DataDirectory().ToUtf8() + "Login.XML";
    const std::vector<std::string> dorvexArgs = {DORVEX_PATH, "tickets", "--all"};
    const std::vector<std::string> bareArgs = {BARE_LIST_QUERY_PATH, db, login, sql};
    // A baseline that printed less, or other rows, would flatter the program.
    const fs::path dorvexOut = profile.root / "dorvex.out", bareOut = profile.root / "bare.out";
    if (Run(dorvexArgs, dorvexOut).status != 0 || Run(bareArgs, bareOut).status != 0 ||
        Contents(dorvexOut) != Contents(bareOut) || Contents(bareOut).empty()) {
        state.SkipWithError("the two listings differ");
        return;
    }

    double dorvexWall = 0, dorvexCpu = 0, bareWall = 0, bareCpu = 0;
    for (auto _ : state) {
        const ChildEnd dorvex = Run(dorvexArgs);
        const ChildEnd bare = Run(bareArgs);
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
