// Every figure of the synchronisation's closing note as a ratio against the plain program, from
// one alternated run on the same bytes: closing_table [--sizes 1000,5000,50000] [--runs N]
// [--word WORD] [--out FILE]. See closing-table.sh beside this folder for how to run it.
//
// For each size the reference server's generator makes the desk (in this process, so that five
// per cent of its tickets can be changed between syncs); its ticket answer is saved as the server
// sends it, and the plain import reads those bytes. Every program is a child process pinned to
// the first processor while this process and its server keep to the second, each figure is the
// median of the rounds, and the programs take turns within a round. Figures are whole-process:
// CPU time (user and system, from wait4) and wall time; "until the report" is the moment the
// report of `dorvex sync --json` reaches its standard output (a pipe), with the CPU time it had
// used by then.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "ChildProcess.h"
#include "DemoExchange.h"
#include "MeasuredRun.h"
#include "core/Paths.h"
#include "server/HelpDeskServer.h"
#include "store/DatabaseLifecycle.h"
#include "store/TicketListQuery.h"

namespace {

namespace fs = std::filesystem;
using namespace closing;

// ---- the figures ------------------------------------------------------------------------------

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Samples by name ("sync1.cpu", ...) for one size.
using Samples = std::map<std::string, std::vector<double>>;

void Keep(Samples& s, const std::string& name, const Measure& m, std::ofstream& raw, int tickets, int round) {
    s[name + ".cpu"].push_back(m.cpu);
    s[name + ".wall"].push_back(m.wall);
    s[name + ".peakMB"].push_back(m.peakMB);
    s[name + ".diskMB"].push_back(m.peakDiskMB);
    if (m.reportWall >= 0) {
        s[name + ".report.cpu"].push_back(m.reportCpu);
        s[name + ".report.wall"].push_back(m.reportWall);
    }
    raw << tickets << '\t' << round << '\t' << name << '\t' << m.status << '\t' << m.cpu << '\t' << m.wall << '\t'
        << m.reportCpu << '\t' << m.reportWall << '\t' << m.peakMB << '\t' << m.peakDiskMB << '\n';
    raw.flush();
    if (m.status != 0) std::cerr << "closing_table: " << name << " ended with status " << m.status << " (round " << round << ")\n";
}

void RemoveWithJournals(const fs::path& file) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(file.string() + suffix);
}

// The uncompressed length the answer's header gives: the XML's size.
double XmlMB(const std::string& answer) {
    std::size_t at = 0;
    for (int i = 0; i < 4 && at != std::string::npos; ++i) at = answer.find(';', at) + 1;
    return at == 0 ? 0 : std::stod(answer.substr(at, answer.find(';', at) - at)) / (1024 * 1024);
}

struct Options {
    std::vector<int> sizes{1000, 5000, 50000};
    int runs = 0;  // 0: 5 rounds below 20,000 tickets, 2 from there
    std::string word = "printer";
    fs::path out;
};

struct SizeResult {
    int tickets = 0;
    int rounds = 0;
    double xmlMB = 0, databaseMB = 0, indexMB = 0;
    Samples s;
};

class Runner {
public:
    Runner(const Options& options, const fs::path& root) : options_(options), root_(root) {
        raw_.open(root_ / "runs.tsv");
        raw_ << "tickets\tround\tfigure\tstatus\tcpu_s\twall_s\treport_cpu_s\treport_wall_s\tpeak_MB\tpeak_disk_MB\n";
    }

    SizeResult Size(int tickets);

private:
    const Options& options_;
    fs::path root_;
    std::ofstream raw_;
};

// Marks the subject of every twentieth ticket as changed, or takes the mark off again.
void ChangeEveryTwentieth(dvx::server::HelpDeskServer& server, bool changed) {
    static constexpr std::string_view kMark = " (changed)";
    server.WithDesk([&](dvx::server::Desk& desk) {
        int i = 0;
        for (auto& [id, ticket] : desk.tickets) {
            if (i++ % 20 != 0) continue;
            if (changed) ticket.subject += kMark;
            else if (ticket.subject.ends_with(kMark)) ticket.subject.resize(ticket.subject.size() - kMark.size());
        }
    });
}

// The server renders a changed desk once and keeps the answer: a fetch here pays for that, so
// that the sync timed next is not charged with the server's work.
void WarmUp(const dvx::server::HelpDeskServer& server) {
    const bench::CurlHandle curl = bench::PlainCurl();
    bench::PlainSync(curl.get(), server.Url() + "mobile/index.php", bench::kEmptyUpload, bench::EngineFetchDocument());
}

SizeResult Runner::Size(int tickets) {
    SizeResult r;
    r.tickets = tickets;
    r.rounds = options_.runs > 0 ? options_.runs : tickets < 20000 ? 5 : 2;
    std::cerr << "closing_table: " << tickets << " tickets, " << r.rounds << " rounds\n";

    dvx::server::HelpDeskServer server;
    server.SeedGenerated(tickets);
    server.Start();
    const fs::path data = root_ / "data";
    bench::Profile& profile = bench::TheProfile();
    profile.PointAt(server.Url());
    const fs::path db = DorvexMobile::DefaultDatabasePath().ToUtf8();
    const fs::path search = db.string() + ".search";

    // The answer the server sends for this desk, saved for the plain program.
    const fs::path answer = root_ / ("answer-" + std::to_string(tickets) + ".bin");
    {
        const bench::CurlHandle curl = bench::PlainCurl();
        const bench::PlainExchange exchange = bench::PlainSync(curl.get(), server.Url() + "mobile/index.php",
                                                               bench::kEmptyUpload, bench::EngineFetchDocument());
        std::ofstream(answer, std::ios::binary) << exchange.desk;
        r.xmlMB = XmlMB(exchange.desk);
    }
    const fs::path plainDb = root_ / "plain.db", plainIndex = root_ / "plain.idx";
    const std::string dorvex = DORVEX_PATH, plain = PLAIN_IMPORT_PATH;
    const std::string listSql = [] {
        DorvexMobile::ListQueryInputs inputs = DorvexMobile::StoredListQueryInputs();
        inputs.viewBits = DorvexMobile::kViewAll;
        inputs.filter = {};
        return DorvexMobile::BuildTicketListQuery(inputs).ToUtf8();
    }();
    const std::string plainSearchSql = "ATTACH '" + plainIndex.string() +
                                       "' AS i; SELECT tickets.ticketdisplayid, tickets.subject, "
                                       "snippet(t, -1, '[', ']', '...', 12) FROM i.t JOIN tickets ON tickets.ticketid = "
                                       "t.rowid WHERE t MATCH '\"" + options_.word + "\"' ORDER BY rank LIMIT 20";

    auto plainImport = [&](bool withIndex) {
        RemoveWithJournals(plainDb);
        RemoveWithJournals(plainIndex);
        std::vector<std::string> args{plain, answer.string(), plainDb.string()};
        if (withIndex) args.push_back(plainIndex.string());
        return Run(args);
    };
    Samples& s = r.s;
    for (int round = 1; round <= r.rounds; ++round) {
        std::cerr << "  round " << round << "\n";
        const bool plainFirst = round % 2 == 1;
        if (plainFirst) Keep(s, "plain", plainImport(false), raw_, tickets, round);
        profile.PointAt(server.Url());
        Keep(s, "sync1", Run({dorvex, "--yes", "sync", "--json"}, data), raw_, tickets, round);
        if (!plainFirst) Keep(s, "plain", plainImport(false), raw_, tickets, round);
        r.databaseMB = static_cast<double>(fs::file_size(db)) / (1024 * 1024);
        r.indexMB = fs::exists(search) ? static_cast<double>(fs::file_size(search)) / (1024 * 1024) : 0;

        Keep(s, "sync2", Run({dorvex, "--yes", "sync", "--json"}), raw_, tickets, round);
        Keep(s, "plainIndexed", plainImport(true), raw_, tickets, round);

        // One ticket in twenty changed on the server, and back again afterwards, so that every
        // first sync gets the bytes the plain program reads.
        ChangeEveryTwentieth(server, true);
        WarmUp(server);
        Keep(s, "sync5pc", Run({dorvex, "--yes", "sync", "--json"}), raw_, tickets, round);
        ChangeEveryTwentieth(server, false);
        WarmUp(server);

        // The index from scratch: a search that builds it less one that finds it built.
        const std::vector<std::string> searchArgs{dorvex, "search", options_.word};
        const std::vector<std::string> bareSearch{"sqlite3", plainDb.string(), plainSearchSql};
        const std::vector<std::string> listArgs{dorvex, "tickets", "--all"};
        const std::vector<std::string> bareList{"sqlite3", db.string(), listSql};
        RemoveWithJournals(search);
        Keep(s, "searchBuild", Run(searchArgs), raw_, tickets, round);
        for (int i = 0; i < 3; ++i) {
            const bool oursFirst = (round + i) % 2 == 0;
            if (oursFirst) Keep(s, "search", Run(searchArgs), raw_, tickets, round);
            Keep(s, "sqliteSearch", Run(bareSearch), raw_, tickets, round);
            if (!oursFirst) Keep(s, "search", Run(searchArgs), raw_, tickets, round);
            if (oursFirst) Keep(s, "tickets", Run(listArgs), raw_, tickets, round);
            Keep(s, "sqliteTickets", Run(bareList), raw_, tickets, round);
            if (!oursFirst) Keep(s, "tickets", Run(listArgs), raw_, tickets, round);
        }
        // Per round: the build's own share, and the bare index's.
        s["indexOurs.cpu"].push_back(s["searchBuild.cpu"].back() - s["search.cpu"].back());
        s["indexOurs.wall"].push_back(s["searchBuild.wall"].back() - s["search.wall"].back());
        s["indexBare.cpu"].push_back(s["plainIndexed.cpu"].back() - s["plain.cpu"].back());
        s["indexBare.wall"].push_back(s["plainIndexed.wall"].back() - s["plain.wall"].back());
    }
    server.Stop();
    return r;
}

// ---- the table --------------------------------------------------------------------------------

std::string Fixed(double v, int digits = 2) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", digits, v);
    return text;
}

struct Row {
    const char* figure;
    const char* target;
    // ours and the baseline, median CPU and wall seconds (or sizes, when bySize)
    std::function<std::pair<double, double>(const SizeResult&, const char* kind)> values;
    bool bySize = false;
};

std::string Cell(const Row& row, const SizeResult& r) {
    if (row.bySize) {
        const auto [ours, base] = row.values(r, "");
        return base > 0 ? Fixed(ours / base) + "× (" + Fixed(ours, 0) + " / " + Fixed(base, 0) + " MB)" : "n/a";
    }
    const auto [cpu, cpuBase] = row.values(r, "cpu");
    const auto [wall, wallBase] = row.values(r, "wall");
    if (cpuBase <= 0 || wallBase <= 0) return "n/a";
    return Fixed(cpu / cpuBase) + "× / " + Fixed(wall / wallBase) + "× (" + Fixed(cpu, 3) + " / " + Fixed(cpuBase, 3) +
           " s)";
}

std::string Table(const std::vector<SizeResult>& results, const Options& options) {
    auto med = [](const SizeResult& r, const std::string& name) {
        const auto it = r.s.find(name);
        return it == r.s.end() ? 0.0 : Median(it->second);
    };
    auto pair = [med](const std::string& ours, const std::string& base) {
        return [=](const SizeResult& r, const char* kind) {
            return std::make_pair(med(r, ours + "." + kind), med(r, base + "." + kind));
        };
    };
    const std::vector<Row> rows = {
        {"first sync, until the report, vs the plain import", "≤ 0.8×", pair("sync1.report", "plain")},
        {"first sync, whole process, vs the plain program with its index", "≤ 1.0×", pair("sync1", "plainIndexed")},
        {"second sync, nothing changed, vs the plain import", "≤ 0.1×", pair("sync2", "plain")},
        {"second sync, 5 % changed, whole process, vs the plain import", "≤ 0.5×", pair("sync5pc", "plain")},
        {"search index from scratch vs a bare FTS5 insert", "≤ 1.0×", pair("indexOurs", "indexBare")},
        {"one selective search vs sqlite3 with the same query", "≤ 1.2×", pair("search", "sqliteSearch")},
        {"dorvex tickets --all vs sqlite3 with the list query", "≤ 1.2×", pair("tickets", "sqliteTickets")},
        {"search index size vs database size", "≤ 0.5× at 50,000",
         [](const SizeResult& r, const char*) { return std::make_pair(r.indexMB, r.databaseMB); }, true},
        {"peak disk of the first sync vs the XML", "≤ 1.5× at 50,000",
         [med](const SizeResult& r, const char*) { return std::make_pair(med(r, "sync1.diskMB"), r.xmlMB); }, true},
        {"peak memory of the first sync vs the plain import", "",
         [med](const SizeResult& r, const char*) { return std::make_pair(med(r, "sync1.peakMB"), med(r, "plain.peakMB")); },
         true},
    };
    std::ostringstream t;
    t << "| Figure | Target |";
    for (const SizeResult& r : results) t << ' ' << r.tickets << " tickets |";
    t << "\n|---|---|";
    for (std::size_t i = 0; i < results.size(); ++i) t << "---|";
    t << '\n';
    for (const Row& row : rows) {
        t << "| " << row.figure << " | " << row.target << " |";
        for (const SizeResult& r : results) t << ' ' << Cell(row, r) << " |";
        t << '\n';
    }
    t << "\nTimes: CPU ratio / wall ratio (median CPU seconds, ours / baseline); sizes: ratio (MB, ours / "
         "baseline). Medians of";
    for (const SizeResult& r : results) t << ' ' << r.rounds << " rounds at " << r.tickets << ',';
    t << " searches and listings three times a round. XML:";
    for (const SizeResult& r : results) t << ' ' << Fixed(r.xmlMB, 1) << " MB at " << r.tickets << ',';
    t << " search word \"" << options.word << "\". " << (Pinned() ? "Programs pinned to one processor." : "Not pinned.")
      << '\n';
    return t.str();
}

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--sizes" && hasValue) {
            options.sizes.clear();
            std::stringstream list(argv[++i]);
            for (std::string n; std::getline(list, n, ',');) options.sizes.push_back(std::stoi(n));
        } else if (a == "--runs" && hasValue) {
            options.runs = std::stoi(argv[++i]);
        } else if (a == "--word" && hasValue) {
            options.word = argv[++i];
        } else if (a == "--out" && hasValue) {
            options.out = argv[++i];
        } else {
            return false;
        }
    }
    return !options.sizes.empty();
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    try {
        if (!ParseOptions(argc, argv, options)) {
            std::cerr << "usage: closing_table [--sizes 1000,5000,50000] [--runs N] [--word WORD] [--out FILE]\n";
            return 2;
        }
    } catch (const std::exception&) {
        std::cerr << "closing_table: --sizes and --runs take numbers\n";
        return 2;
    }
    PinProcessors();
    bench::Profile& profile = bench::TheProfile();  // a private profile, removed at the end
    std::vector<SizeResult> results;
    Runner runner(options, profile.root);
    for (const int tickets : options.sizes) results.push_back(runner.Size(tickets));
    const std::string table = Table(results, options);
    std::cout << table;
    if (!options.out.empty()) {
        std::ofstream(options.out) << table;
        fs::copy_file(profile.root / "runs.tsv", options.out.string() + ".runs.tsv", fs::copy_options::overwrite_existing);
    }
    return 0;
}
