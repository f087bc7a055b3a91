// The ticket download from the framed, compressed answer to committed rows, against the plain
// program of bench/plain doing the same job on the same bytes into a fresh file: a first
// download, a second one with nothing or one ticket in twenty changed, and one ticket with
// thousands of posts. Each run happens in a child process so that its peak memory is its own.
#include <benchmark/benchmark.h>
#include <pugixml.hpp>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "PlainImport.h"
#include "core/Host.h"
#include "exchange/XMLMgr.h"
#include "server/Desk.h"
#include "server/Framing.h"
#include "server/Seed.h"
#include "server/TicketDocument.h"
#include "store/DatabaseLifecycle.h"
#include "sync/SideFileRefresh.h"
#include "exchange/SyncStatus.h"
#include "transport/AnswerStream.h"

namespace {

using namespace DorvexMobile;

using Clock = std::chrono::steady_clock;

// An answer framed and compressed as the server sends it.
struct Framed {
    std::vector<unsigned char> bytes;  // followed by a zero, as the receiver keeps it
    std::size_t textBytes = 0;
};

Framed Frame(const std::string& text) {
    const std::string framed = dvx::server::FrameAnswer(text, true);
    Framed f;
    f.bytes.assign(framed.begin(), framed.end());
    f.bytes.push_back(0);
    f.textBytes = text.size();
    return f;
}

std::string Render(const dvx::server::Desk& desk) {
    const auto* member = desk.FindStaffByUsername("demo");
    return dvx::server::RenderDownload(desk.TicketsFor(member->id), {});
}

// What a device holds before the measured download, and that download.
struct Scenario {
    std::optional<Framed> before;  // imported first, untimed, by the project only
    Framed answer;
};

enum Kind { kFirst, kUnchanged, kChanged, kLongTicket };

const Scenario& TheScenario(Kind kind, int tickets) {
    static std::map<std::pair<int, int>, Scenario> made;
    const auto key = std::make_pair(static_cast<int>(kind), tickets);
    if (auto it = made.find(key); it != made.end()) return it->second;
    Scenario scenario;
    dvx::server::Desk desk;
    if (kind == kLongTicket) {
        dvx::server::SeedGenerated(desk, 1);
        dvx::server::Ticket& ticket = desk.tickets.begin()->second;
        const dvx::server::Post model = ticket.posts.at(0);
        ticket.posts.clear();
        for (int i = 0; i < tickets; ++i) {
            dvx::server::Post post = model;
            post.id = 1000000 + i;
            post.contents = "Post " + std::to_string(i) + ": " + std::string(900, 'x');
            ticket.posts.push_back(post);
        }
        scenario.answer = Frame(Render(desk));
    } else {
        dvx::server::SeedGenerated(desk, tickets);
        const std::string first = Render(desk);
        if (kind != kFirst) scenario.before = Frame(first);
        if (kind == kChanged) {
            // One ticket in twenty gets a new subject, as a reply or a status change would.
            int i = 0;
            for (auto& [id, ticket] : desk.tickets) {
                if (i++ % 20 == 0) ticket.subject += " (changed)";
            }
        }
        scenario.answer = kind == kChanged ? Frame(Render(desk)) : Frame(first);
    }
    return made.emplace(key, std::move(scenario)).first->second;
}

long StatusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
    return 0;
}

// Bytes this process handed to write() so far: the database, its journal or log.
long WrittenBytes() {
    std::ifstream io("/proc/self/io");
    std::string line;
    while (std::getline(io, line))
        if (line.rfind("wchar:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct Outcome {
    double seconds = 0;
    double cpuSeconds = 0;   // user and system time: steadier than the clock on a busy machine
    double phase[3] = {};    // plain: inflate, rows, commit; project: header and digest, inflate and import, after the result
    long peakKilobytes = 0;  // growth of the resident set over the start of the run
    long writtenKilobytes = 0;
    long rows = 0;
    char error[200] = {};
};

// ---- the project's path ------------------------------------------------------------------

RawAnswer ToRaw(const Framed& framed) {
    RawAnswer raw;
    raw.block = framed.bytes;
    raw.size = framed.bytes.size() - 1;
    return raw;
}

// As the sync does it: the received bytes opened as a stream, read by the import as it inflates.
void Open(RawAnswer&& raw, AnswerStream& stream) {
    dvx::SilentHost host;
    RequestResult result;
    stream.Open(std::move(raw), nullptr, nullptr, host, result);
    if (result.status != 0) throw std::runtime_error(result.message.ToUtf8());
}

void ImportStream(AnswerStream& stream) {
    SyncStatus status;
    XMLMgrLock mgr;
    if (!mgr->ImportTickets(stream, status, nullptr, nullptr) || status.Failed())
        throw std::runtime_error(status.Describe().ToUtf8());
}

long CountRows(const std::string& path) {
    long rows = 0;
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "SELECT (SELECT count(*) FROM tickets) + (SELECT count(*) FROM ticketposts) + "
                     "(SELECT count(*) FROM notes) + (SELECT count(*) FROM billing)",
                 [](void* out, int, char** values, char**) {
                     *static_cast<long*>(out) = std::atol(values[0]);
                     return 0;
                 },
                 &rows, nullptr);
    sqlite3_close(db);
    return rows;
}

// ---- one run in a child, so that its peak memory is its own -----------------------------

template <typename Run>
Outcome InChild(Run run) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) throw std::runtime_error("pipe");
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        Outcome outcome;
        try {
            char pattern[] = "/tmp/dvx-import-bench-XXXXXX";
            const std::string dir = mkdtemp(pattern);
            setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
            setenv("XDG_DATA_HOME", dir.c_str(), 1);
            run(dir, outcome);
            std::filesystem::remove_all(dir);
        } catch (const std::exception& e) {
            std::snprintf(outcome.error, sizeof outcome.error, "%s", e.what());
        }
        if (write(pipeFds[1], &outcome, sizeof outcome) != static_cast<ssize_t>(sizeof outcome)) _exit(2);
        _exit(0);
    }
    close(pipeFds[1]);
    Outcome outcome;
    const bool got = read(pipeFds[0], &outcome, sizeof outcome) == static_cast<ssize_t>(sizeof outcome);
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!got) throw std::runtime_error("the child died");
    return outcome;
}

struct Meter {
    long startRss = 0;
    long startWritten = 0;
    Clock::time_point began;
    double cpuBegan = 0;
    void Start() {
        std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts here
        startRss = StatusKilobytes("VmRSS:");
        startWritten = WrittenBytes();
        began = Clock::now();
        cpuBegan = CpuSeconds();
    }
    void Stop(Outcome& outcome) const {
        outcome.seconds = Since(began);
        outcome.cpuSeconds = CpuSeconds() - cpuBegan;
        outcome.peakKilobytes = StatusKilobytes("VmHWM:") - startRss;
        outcome.writtenKilobytes = (WrittenBytes() - startWritten) / 1024;
    }
};

// What a sync does once its result is out, as `dorvex sync` and the window run it.
void AfterResult(const std::string& path) {
    dvx::String error;
    if (!RefreshSideFile(dvx::String::FromUtf8(path), error)) throw std::runtime_error(error.ToUtf8());
}

Outcome RunPlain(const Scenario& scenario) {
    return InChild([&](const std::string& dir, Outcome& outcome) {
        const std::string path = dir + "/plain.db";
        const std::vector<unsigned char> received = scenario.answer.bytes;  // what the receiver hands over
        Meter meter;
        meter.Start();
        const plain::Phases phases = plain::Import(received.data(), received.size() - 1, path);
        meter.Stop(outcome);
        outcome.phase[0] = phases.inflate;
        outcome.phase[1] = phases.rows;
        outcome.phase[2] = phases.commit;
        outcome.rows = CountRows(path);
    });
}

Outcome RunProject(const Scenario& scenario) {
    return InChild([&](const std::string& dir, Outcome& outcome) {
        const std::string path = dir + "/dm.db";
        CreateSchema(dvx::String::FromUtf8(path));
        WriteConfiguredPath(dvx::String::FromUtf8(path));
        if (scenario.before) {
            AnswerStream stream;
            Open(ToRaw(*scenario.before), stream);
            ImportStream(stream);
            AfterResult(path);
        }
        RawAnswer raw = ToRaw(scenario.answer);
        Meter meter;
        meter.Start();
        auto phase = Clock::now();
        {
            AnswerStream stream;
            Open(std::move(raw), stream);
            outcome.phase[0] = Since(phase);
            phase = Clock::now();
            ImportStream(stream);
            outcome.phase[1] = Since(phase);
        }
        // The import leaves its copy from the log into the database, and the search index, for
        // after the result: the work is the sync's all the same.
        phase = Clock::now();
        AfterResult(path);
        outcome.phase[2] = Since(phase);
        meter.Stop(outcome);
        outcome.rows = CountRows(path);
    });
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The two alternated, so that a busy machine slows both alike; each figure is the median of its
// runs.
void Compare(benchmark::State& state, Kind kind) {
    const int size = static_cast<int>(state.range(0));
    const Scenario& scenario = TheScenario(kind, size);
    std::vector<Outcome> plainRuns, projectRuns;
    for (auto _ : state) {
        const Outcome p = RunPlain(scenario);
        const Outcome d = RunProject(scenario);
        if (p.error[0] || d.error[0]) {
            state.SkipWithError(p.error[0] ? p.error : d.error);
            return;
        }
        if (p.rows != d.rows) {
            state.SkipWithError("the two wrote different numbers of rows");
            return;
        }
        plainRuns.push_back(p);
        projectRuns.push_back(d);
        state.SetIterationTime(d.seconds);
    }
    const auto median = [](const std::vector<Outcome>& runs, auto figure) {
        std::vector<double> values;
        for (const Outcome& o : runs) values.push_back(static_cast<double>(figure(o)));
        return Median(values);
    };
    const auto seconds = [](const Outcome& o) { return o.seconds; };
    std::vector<double> timeRatios, cpuRatios;
    for (std::size_t i = 0; i < plainRuns.size(); ++i) {
        timeRatios.push_back(projectRuns[i].seconds / plainRuns[i].seconds);
        cpuRatios.push_back(projectRuns[i].cpuSeconds / plainRuns[i].cpuSeconds);
    }
    state.counters["plain_ms"] = median(plainRuns, seconds) * 1000;
    state.counters["ours_ms"] = median(projectRuns, seconds) * 1000;
    state.counters["time_ratio"] = Median(timeRatios);
    state.counters["cpu_ratio"] = Median(cpuRatios);
    state.counters["plain_inflate_ms"] = median(plainRuns, [](const Outcome& o) { return o.phase[0]; }) * 1000;
    state.counters["plain_rows_ms"] = median(plainRuns, [](const Outcome& o) { return o.phase[1]; }) * 1000;
    state.counters["plain_commit_ms"] = median(plainRuns, [](const Outcome& o) { return o.phase[2]; }) * 1000;
    state.counters["ours_open_ms"] = median(projectRuns, [](const Outcome& o) { return o.phase[0]; }) * 1000;
    state.counters["ours_import_ms"] = median(projectRuns, [](const Outcome& o) { return o.phase[1]; }) * 1000;
    state.counters["ours_after_result_ms"] = median(projectRuns, [](const Outcome& o) { return o.phase[2]; }) * 1000;
    state.counters["plain_peak_MB"] = median(plainRuns, [](const Outcome& o) { return o.peakKilobytes; }) / 1024.0;
    state.counters["ours_peak_MB"] = median(projectRuns, [](const Outcome& o) { return o.peakKilobytes; }) / 1024.0;
    state.counters["plain_written_MB"] = median(plainRuns, [](const Outcome& o) { return o.writtenKilobytes; }) / 1024.0;
    state.counters["ours_written_MB"] = median(projectRuns, [](const Outcome& o) { return o.writtenKilobytes; }) / 1024.0;
    state.counters["rows"] = static_cast<double>(projectRuns.empty() ? 0 : projectRuns.back().rows);
    state.counters["xml_MB"] = static_cast<double>(scenario.answer.textBytes) / (1024.0 * 1024.0);
}

void BM_FirstDownload(benchmark::State& state) { Compare(state, kFirst); }
void BM_SecondDownloadNothingChanged(benchmark::State& state) { Compare(state, kUnchanged); }
void BM_SecondDownloadFivePercentChanged(benchmark::State& state) { Compare(state, kChanged); }
void BM_OneTicketWithManyPosts(benchmark::State& state) { Compare(state, kLongTicket); }

// The argument is the number of tickets; the figures should grow linearly with it.
BENCHMARK(BM_FirstDownload)->Arg(1000)->Arg(5000)->Arg(20000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SecondDownloadNothingChanged)->Arg(1000)->Arg(5000)->Arg(20000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SecondDownloadFivePercentChanged)->Arg(5000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
// The argument is the number of posts.
BENCHMARK(BM_OneTicketWithManyPosts)->Arg(5000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
