// Filling the ticket list with 10,000 tickets (query, records, model) against the bare query
// stepping over the same rows and reading the same columns; and painting the list, which should
// cost the same for 100 rows as for 10,000 because only the visible rows are drawn.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/TicketDatabase.h"
#include "app/TicketList.h"
#include "shell/ListFont.h"
#include "shell/TicketListLoader.h"
#include "store/TicketListQuery.h"
#include "shell/TicketView.h"
#include "store/DatabaseLifecycle.h"
#include "store/Schema.h"
#include "store/SQLiteStatement.h"
#include "store/SQLiteTickets.h"

namespace {

using namespace DorvexMobile;

constexpr int kTickets = 10000;

// A private profile holding a database of generated tickets, made once for the whole run.
struct Fixture {
    std::filesystem::path dir;
    dvx::String db;

    Fixture() {
        char pattern[] = "/tmp/dvx-bench-XXXXXX";
        dir = mkdtemp(pattern);
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        db = DefaultDatabasePath();
        CreateSchema(db);
        WriteConfiguredPath(db);
        SQLiteTickets connection;
        connection.Open(db);
        std::string sql = "BEGIN;";
        for (int i = 1; i <= kTickets; ++i) {
            const std::string n = std::to_string(i);
            sql += "INSERT INTO tickets VALUES (" + n + ",'ABC-" + n + "',0," + std::to_string(i % 7) + "," +
                   std::to_string(i % 5) + "," + std::to_string(i % 3) + ",1,2," + std::to_string(i % 4) +
                   ",'Customer number " + n + "','c" + n + "@example.com','Staff member " + std::to_string(i % 9) +
                   "','Subject line of ticket " + n + " about a printer that will not print','" +
                   std::to_string(1700000000 + i) + "','1 Jan 2024'," + std::to_string(1700000000 + 37 * i) +
                   ",0,0,0," + std::to_string(1700100000 + 11 * i) + ",3,'10.0.0.1',0,0,0,0,0,0,0,2,0,0,0,0,'',0);";
        }
        connection.Exec(dvx::String::FromUtf8(sql + "COMMIT;"));
    }
    ~Fixture() { std::filesystem::remove_all(dir); }
};

Fixture& Desk() {
    static Fixture fixture;
    return fixture;
}

QApplication& App() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

// The text columns of tickets; the others are read as numbers.
bool IsTextColumn(int c) {
    return c == 1 || c == 9 || c == 10 || c == 11 || c == 12 || c == 14 || c == 21 || c == 34;
}

// The bare query: every row stepped, every column read as ReadTicketRow reads it.
void BM_BareQuery(benchmark::State& state) {
    Fixture& desk = Desk();
    const dvx::String query = BuildTicketListQuery(ListQueryInputs{});
    for (auto _ : state) {
        SQLiteTickets connection;
        connection.Open(desk.db);
        dvx::SQLiteStatement statement;
        connection.Prepare(query.c_str(), statement);
        bool done = false;
        std::size_t seen = 0;
        while (statement.Step(done)) {
            for (int c = 0; c < kTicketColumnCount; ++c) {
                if (IsTextColumn(c)) {
                    const char16_t* text = statement.ColumnText(c);
                    seen += text ? text[0] : 0;
                } else {
                    seen += static_cast<std::size_t>(statement.ColumnNumber(c));
                }
            }
        }
        benchmark::DoNotOptimize(seen);
    }
    state.SetItemsProcessed(state.iterations() * kTickets);
}
BENCHMARK(BM_BareQuery)->Unit(benchmark::kMillisecond);

// What the list loader does: query, ticket records, row data, and the rows into the list's model.
void BM_FillList(benchmark::State& state) {
    Fixture& desk = Desk();
    dvx::ListModel model;
    for (auto _ : state) {
        TicketDatabase database;
        database.Open(desk.db);
        TicketRows rows;
        rows.reserve(kTickets);
        ReadTicketRows(database, CurrentListQueryInputs(), rows);
        model.Reset(std::move(rows));
        benchmark::DoNotOptimize(model.rowCount());
    }
    if (model.rowCount() != kTickets) state.SkipWithError("the list did not fill");
    state.SetItemsProcessed(state.iterations() * kTickets);
}
BENCHMARK(BM_FillList)->Unit(benchmark::kMillisecond);

// One full repaint of a 480 x 800 list holding the given number of rows.
void BM_PaintList(benchmark::State& state) {
    App();
    TicketView view;
    view.Create(TicketListParams());
    view.resize(480, 800);
    view.SetSortColumn(kSortDueDate);
    TicketRows rows;
    for (int i = 0; i < state.range(0); ++i) {
        auto data = std::make_unique<TicketListItemData>();
        data->ticketid = i;
        data->fullname = u"Customer with a fairly long name";
        data->subject = u"Subject line of a ticket about a printer that will not print anything";
        data->dateline = 1700000000 + i;
        data->duetime = 1700100000 + 97 * i;
        dvx::ListItem item;
        item.ownedData = std::move(data);
        rows.push_back(std::move(item));
    }
    view.Model().Reset(std::move(rows));
    view.show();
    QImage target(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        view.viewport()->render(&target);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PaintList)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
