// The ticket download from the framed, compressed answer to committed rows, against a baseline
// of the bare work: inflate, pugixml over the UTF-8 ticket chunks, prepared inserts in one
// transaction. Each run happens in a child process so that its peak memory can be read alone.
#include <benchmark/benchmark.h>
#include <pugixml.hpp>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/Host.h"
#include "core/MD5.h"
#include "exchange/XMLMgr.h"
#include "server/Desk.h"
#include "server/Seed.h"
#include "server/TicketDocument.h"
#include "store/DatabaseLifecycle.h"
#include "exchange/SyncStatus.h"
#include "transport/AnswerDecoder.h"

namespace {

using namespace DorvexMobile;

constexpr int kTickets = 5000;

struct Answer {
    RawAnswer raw;  // framed and compressed, as received
    std::size_t textBytes = 0;
    std::size_t streamBytes = 0;
};

std::string Md5(const std::string& data) {
    dvx::String digest;
    dvx::MD5::Digest(data, digest);
    return digest.ToUtf8();
}

const Answer& TheAnswer() {
    static const Answer answer = [] {
        Answer a;
        std::string text;
        {
            dvx::server::Desk desk;
            dvx::server::SeedGenerated(desk, kTickets);
            const auto* member = desk.FindStaffByUsername("demo");
            text = dvx::server::RenderDownload(desk.TicketsFor(member->id), {});
        }
        uLongf size = compressBound(static_cast<uLong>(text.size()));
        std::string stream(size, '\0');
        if (compress2(reinterpret_cast<Bytef*>(stream.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
                      static_cast<uLong>(text.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
            throw std::runtime_error("compress2 failed");
        stream.resize(size);
        const std::string framed = "compressed;" + Md5(stream) + ";" + Md5(text) + ";" + std::to_string(stream.size()) +
                                   ";" + std::to_string(text.size()) + ";" + stream;
        a.raw.block.assign(framed.begin(), framed.end());
        a.raw.block.push_back(0);
        a.raw.size = framed.size();
        a.textBytes = text.size();
        a.streamBytes = stream.size();
        return a;
    }();
    return answer;
}

long StatusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
    return 0;
}

double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// ---- the baseline -------------------------------------------------------------------------

void Check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db));
}

void BindRow(sqlite3_stmt* insert, sqlite3* db, pugi::xml_node record, const char* ticketid, int columns) {
    int parameter = 1;
    if (ticketid) sqlite3_bind_int64(insert, parameter++, std::strtoll(ticketid, nullptr, 10));
    for (pugi::xml_node entry = record.child("entry"); entry && parameter <= columns;
         entry = entry.next_sibling("entry")) {
        const char* value = entry.first_child().value();
        char* end = nullptr;
        const long long number = std::strtoll(value, &end, 10);
        if (*value && !*end) sqlite3_bind_int64(insert, parameter++, number);
        else sqlite3_bind_text(insert, parameter++, value, -1, SQLITE_STATIC);
    }
    Check(sqlite3_step(insert), db);
    sqlite3_reset(insert);
}

void Baseline(const RawAnswer& raw, const std::string& dbPath) {
    const char* body = reinterpret_cast<const char*>(raw.Data());
    for (int field = 0; field < 5; ++field) body = std::strchr(body, ';') + 1;
    const std::size_t header = static_cast<std::size_t>(body - reinterpret_cast<const char*>(raw.Data()));
    const std::size_t textBytes = TheAnswer().textBytes;
    std::unique_ptr<char[]> text(new char[textBytes + 1]);
    uLongf size = static_cast<uLongf>(textBytes);
    if (uncompress(reinterpret_cast<Bytef*>(text.get()), &size, reinterpret_cast<const Bytef*>(body),
                   static_cast<uLong>(raw.size - header)) != Z_OK)
        throw std::runtime_error("uncompress failed");
    const std::string_view answer(text.get(), size);

    sqlite3* db = nullptr;
    Check(sqlite3_open(dbPath.c_str(), &db), db);
    Check(sqlite3_exec(db, "BEGIN IMMEDIATE; DELETE FROM tickets; DELETE FROM ticketposts; DELETE FROM notes; "
                           "DELETE FROM billing;", nullptr, nullptr, nullptr), db);
    sqlite3_stmt* inserts[4] = {};
    const char* sql[4] = {
        "INSERT INTO tickets VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,0)",
        "INSERT INTO ticketposts VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
        "INSERT INTO notes VALUES (?,?,?,?,?,?)", "INSERT INTO billing VALUES (?,?,?,?,?,?,?)"};
    for (int i = 0; i < 4; ++i) Check(sqlite3_prepare_v2(db, sql[i], -1, &inserts[i], nullptr), db);

    pugi::xml_document document;
    for (std::size_t open = answer.find("<ticket>"); open != std::string_view::npos;
         open = answer.find("<ticket>", open)) {
        const std::size_t end = answer.find("</ticket>", open) + 9;
        document.load_buffer(answer.data() + open, end - open, pugi::parse_default, pugi::encoding_utf8);
        const pugi::xml_node ticket = document.first_child();
        const char* ticketid = ticket.child("entry").first_child().value();
        BindRow(inserts[0], db, ticket, nullptr, 35);
        for (pugi::xml_node post : ticket.children("post")) BindRow(inserts[1], db, post, ticketid, 14);
        for (pugi::xml_node note : ticket.children("note")) BindRow(inserts[2], db, note, ticketid, 6);
        for (pugi::xml_node bill : ticket.children("billing")) BindRow(inserts[3], db, bill, ticketid, 7);
        open = end;
    }
    for (sqlite3_stmt* insert : inserts) sqlite3_finalize(insert);
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
}

// ---- the system's path --------------------------------------------------------------------

void Import(RawAnswer&& raw) {
    dvx::SilentHost host;
    RequestResult result;
    AnswerBytes bytes;
    DecodeAnswer(std::move(raw), nullptr, nullptr, host, result, bytes);
    if (result.status != 0) throw std::runtime_error(result.message.ToUtf8());
    SyncStatus status;
    XMLMgrLock mgr;
    if (!mgr->ImportTickets(bytes.View(), status, nullptr, nullptr) || status.Failed())
        throw std::runtime_error(status.Describe().ToUtf8());
}

// ---- running one variant in a child -------------------------------------------------------

struct Outcome {
    double seconds = 0;
    double cpuSeconds = 0;  // user and system time of the run: steadier than the clock on a busy machine
    long peakKilobytes = 0;  // growth of the resident set over the start of the run
    long rows = 0;
    char error[200] = {};
};

template <typename Run>
Outcome InChild(Run run) {
    const Answer& answer = TheAnswer();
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
            const std::string path = dir + "/dm.db";
            CreateSchema(dvx::String::FromUtf8(path));
            WriteConfiguredPath(dvx::String::FromUtf8(path));
            RawAnswer raw = answer.raw;  // what the receiver hands over

            std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts here
            const long start = StatusKilobytes("VmRSS:");
            const auto began = std::chrono::steady_clock::now();
            const double cpuBegan = CpuSeconds();
            run(std::move(raw), path);
            outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
            outcome.cpuSeconds = CpuSeconds() - cpuBegan;
            outcome.peakKilobytes = StatusKilobytes("VmHWM:") - start;

            sqlite3* db = nullptr;
            sqlite3_open(path.c_str(), &db);
            sqlite3_exec(db, "SELECT (SELECT count(*) FROM tickets) + (SELECT count(*) FROM ticketposts) + "
                             "(SELECT count(*) FROM notes) + (SELECT count(*) FROM billing)",
                         [](void* rows, int, char** values, char**) {
                             *static_cast<long*>(rows) = std::atol(values[0]);
                             return 0;
                         },
                         &outcome.rows, nullptr);
            sqlite3_close(db);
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

void Counters(benchmark::State& state, const Outcome& last) {
    state.counters["peak_MB"] = static_cast<double>(last.peakKilobytes) / 1024.0;
    state.counters["rows"] = static_cast<double>(last.rows);
    state.counters["xml_MB"] = static_cast<double>(TheAnswer().textBytes) / (1024.0 * 1024.0);
    state.counters["zlib_MB"] = static_cast<double>(TheAnswer().streamBytes) / (1024.0 * 1024.0);
}

void RunBaseline(RawAnswer&& raw, const std::string& path) { Baseline(raw, path); }
void RunImport(RawAnswer&& raw, const std::string&) { Import(std::move(raw)); }

template <void (*Run)(RawAnswer&&, const std::string&)>
void BM_Variant(benchmark::State& state) {
    Outcome last;
    for (auto _ : state) {
        last = InChild(Run);
        if (last.error[0]) {
            state.SkipWithError(last.error);
            return;
        }
        state.SetIterationTime(last.seconds);
    }
    Counters(state, last);
}
BENCHMARK(BM_Variant<RunBaseline>)->Name("BM_BaselineInflatePugixmlInserts")->UseManualTime()->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Variant<RunImport>)->Name("BM_ImportTicketsFromFramedAnswer")->UseManualTime()->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// The two alternated, so that a busy machine slows both alike; the best run of each counts.
void BM_ImportOverBaseline(benchmark::State& state) {
    double baseline = 1e9, import = 1e9, baselineCpu = 1e9, importCpu = 1e9;
    long baselinePeak = 0, importPeak = 0;
    for (auto _ : state) {
        const Outcome b = InChild(RunBaseline);
        const Outcome i = InChild(RunImport);
        if (b.error[0] || i.error[0]) {
            state.SkipWithError(b.error[0] ? b.error : i.error);
            return;
        }
        baseline = std::min(baseline, b.seconds);
        import = std::min(import, i.seconds);
        baselineCpu = std::min(baselineCpu, b.cpuSeconds);
        importCpu = std::min(importCpu, i.cpuSeconds);
        baselinePeak = std::max(baselinePeak, b.peakKilobytes);
        importPeak = std::max(importPeak, i.peakKilobytes);
        state.SetIterationTime(i.seconds);
    }
    state.counters["baseline_ms"] = baseline * 1000;
    state.counters["import_ms"] = import * 1000;
    state.counters["time_ratio"] = import / baseline;
    state.counters["baseline_cpu_ms"] = baselineCpu * 1000;
    state.counters["import_cpu_ms"] = importCpu * 1000;
    state.counters["cpu_ratio"] = importCpu / baselineCpu;
    state.counters["memory_ratio"] = static_cast<double>(importPeak) / static_cast<double>(baselinePeak);
}
BENCHMARK(BM_ImportOverBaseline)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
