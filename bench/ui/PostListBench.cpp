// Opening the Info page of a ticket with 2,000 posts of about 2 KB (50 a page) and turning to the
// last page, against the bare work underneath: the page queries over the same rows and the same
// texts measured word by word with QFontMetrics. And one repaint of the list, which draws only
// the entries in view, so a page of 50 posts costs what a page of 5 does.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/Host.h"
#include "core/Settings.h"
#include "store/DatabaseLifecycle.h"
#include "store/SQLiteStatement.h"
#include "store/SQLiteTickets.h"
#include "widgets/PageSelector.h"
#include "widgets/PostListView.h"
#include "workspace/CurrentTicket.h"
#include "workspace/InfoPage.h"
#include "workspace/InfoStyle.h"

namespace {

using namespace DorvexMobile;

constexpr int kPosts = 2000;
constexpr int kPerPage = 50;
constexpr int kTicket = 7;

std::string PostText(int n) {
    static const char* words[] = {"the", "printer", "on", "floor", "three", "jams", "again", "after", "every",
                                  "job,", "and", "the", "tray", "light", "blinks", "orange."};
    std::string text;
    int i = n;
    while (text.size() < 2000) {
        text += words[i++ % 16];
        text += (i % 23 == 0) ? "\r\n" : " ";
    }
    return text;
}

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
        dvx::Settings::WriteNumber(dvx::Settings::kPostsPerPage, kPerPage);
        SQLiteTickets connection;
        connection.Open(db);
        std::string sql = "BEGIN;";
        for (int i = 1; i <= kPosts; ++i) {
            sql += "INSERT INTO ticketposts VALUES (" + std::to_string(kTicket) + "," + std::to_string(i) +
                   ",1700000000,'2 Jan 2024','Customer " + std::to_string(i) + "','c@example.com',0,0,0,0," +
                   std::to_string(i % 4) + ",0,0,'" + PostText(i) + "');";
        }
        connection.Exec(dvx::String::FromUtf8(sql + "COMMIT;"));
        CurrentTicket current;
        current->ticketid = kTicket;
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
        auto* a = new QApplication(argc, argv);
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
        return a;
    }();
    return *app;
}

// The baseline: page 1 and page 40 read with the bare query, every column of every row, and
// every word of the texts measured with QFontMetrics.
void BM_BareQueryAndMeasure(benchmark::State& state) {
    App();
    Fixture& desk = Desk();
    const QFontMetrics metrics(DisplayFont());
    for (auto _ : state) {
        SQLiteTickets connection;
        connection.Open(desk.db);
        std::int64_t width = 0;
        for (int offset : {0, kPosts - kPerPage}) {
            dvx::SQLiteStatement statement;
            connection.Prepare(u"SELECT * FROM ticketposts WHERE ticketid=?1 LIMIT ?2 OFFSET ?3", statement);
            statement.BindInt(1, kTicket);
            statement.BindInt(2, kPerPage);
            statement.BindInt(3, offset);
            bool failed = false;
            while (statement.NextRow(failed)) {
                for (int c = 0; c < 13; ++c) width += c == 3 || c == 4 || c == 5 ? (statement.ColumnText(c) != nullptr) : statement.ColumnNumber(c);
                const QString text = QString::fromUtf16(statement.ColumnText(13));
                for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                    width += metrics.horizontalAdvance(word);
            }
        }
        benchmark::DoNotOptimize(width);
    }
}
BENCHMARK(BM_BareQueryAndMeasure)->Unit(benchmark::kMillisecond);

// The Info page made (page 1 loaded and measured at 480 px) and turned to the last page.
void BM_OpenInfoAndTurnToLastPage(benchmark::State& state) {
    App();
    Desk();
    dvx::SilentHost host;
    for (auto _ : state) {
        InfoPage page(host, nullptr, 1);
        page.resize(480, 760);
        page.show();  // the first width: page 1 is measured here
        page.OnNotify(PageSelector::kPageSelected, kPosts / kPerPage);
        if (page.List()->Count() != kPerPage) state.SkipWithError("the last page did not load");
        benchmark::DoNotOptimize(page.List()->TotalHeight());
    }
}
BENCHMARK(BM_OpenInfoAndTurnToLastPage)->Unit(benchmark::kMillisecond);

// One repaint of a 480 x 760 list holding a page of the given number of posts.
void BM_RepaintPostList(benchmark::State& state) {
    App();
    dvx::SilentHost host;
    TicketPostListView list(host, InfoPageListStyle(true, DisplayFont()));
    list.resize(480, 760);
    list.show();
    for (int i = 0; i < state.range(0); ++i) {
        tagTICKETPOST post;
        post.fullname = u"Customer";
        post.email = u"c@example.com";
        post.displaydate = u"2 Jan 2024";
        post.contents = dvx::String::FromUtf8(PostText(i));
        list.AddPost(post);
    }
    QImage image(list.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        list.viewport()->render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
    state.counters["drawn"] = list.LastDrawnCount();
}
BENCHMARK(BM_RepaintPostList)->Arg(5)->Arg(50)->Arg(500)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
