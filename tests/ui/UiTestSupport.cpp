/*
 * Shared ground for the UI tests: one QApplication for the process, waits that keep the event loop
 * turning, SQL helpers over the configured database, synthetic pointer strokes, and two desks.
 * LocalDesk creates the schema in its isolated profile, inserts demo tickets and parses a canned
 * login answer. ServedDesk starts a loopback server and writes its address and demo credentials
 * into the settings. Every SQL helper opens its own connection to DefaultDatabasePath() on each
 * call, and both desks' destructors clear the login store and take the sync report.
 */
#include "UiTestSupport.h"

#include <QMouseEvent>
#include <QThread>
#include <thread>

#include "core/MD5.h"
#include "core/Settings.h"
#include "exchange/XMLMgr.h"
#include "server/HelpDeskServer.h"
#include "server/Seed.h"
#include "shell/ListFont.h"
#include "shell/MainWindow.h"
#include "shell/TicketListLoader.h"
#include "shell/TicketView.h"
#include "store/DatabaseLifecycle.h"
#include "store/SQLiteStatement.h"
#include "store/SQLiteTickets.h"
#include "store/TicketQueries.h"
#include "widgets/Accessibility.h"
#include "widgets/QueueWrite.h"
#include "workspace/CurrentTicket.h"
#include "exchange/SyncStatus.h"
#include "sync/SyncReport.h"

// Fontconfig keeps a cache for the life of the process, which the leak checker would report.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace DorvexMobile::test {

// The statics create the application once per process; argc and argv stay static because
// QApplication keeps referring to them for its whole life.
QApplication& App() {
    static int argc = 1;
    static char name[] = "ui_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // The desktop's session bus is not the tests' business: a test that needs one starts its own.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        auto* a = new QApplication(argc, argv);
        // This is the font the widget tests measure with, so text widths computed in a test agree
        // with what the widgets use.
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
        InstallAccessibility();
        return a;
    }();
    return *app;
}

// The condition is checked before any waiting, so one that already holds returns at once. Each
// turn processes events for at most 20 ms and then sleeps 1 ms. A false result means the deadline
// passed with the condition still false.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

// Zero running QueueWrite jobs is taken as every queued write having ended.
bool WaitForQueueWrites(std::chrono::milliseconds deadline) {
    return WaitFor([] { return QueueWrite::Running() == 0; }, deadline);
}

// Matches part of any box shown so far, not only the last one.
bool BoxShown(const dvx::test::ScriptedHost& host, std::u16string_view text) {
    for (const auto& box : host.Boxes())
        if (box.text.View().find(text) != std::u16string_view::npos) return true;
    return false;
}

namespace {

// On failure, ASSERT ends only this helper, and the message carries the statement that failed.
void Execute(const std::string& sql) {
    SQLiteTickets connection;
    ASSERT_TRUE(connection.Open(DefaultDatabasePath()));
    ASSERT_TRUE(connection.Exec(dvx::String::FromUtf8(sql))) << sql;
}

// Doubles each single quote to make an SQL literal: it's becomes 'it''s'.
std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

}  // namespace

// The profile and host members are built before this body runs. App() comes first so Qt objects
// can be made; then the schema is created and its path is written as the configured one that the
// helpers here open.
LocalDesk::LocalDesk() {
    App();
    const dvx::String db = DefaultDatabasePath();
    EXPECT_TRUE(CreateSchema(db));
    EXPECT_TRUE(WriteConfiguredPath(db));
}

// Clears what LogIn parsed into the login store and takes the sync report, so a later desk starts
// without them.
LocalDesk::~LocalDesk() {
    XMLMgrLock mgr;
    mgr->Clear();
    TakeSyncReport();
}

void LocalDesk::Exec(const std::string& sql) { Execute(sql); }

// Returns the first column of the first row as a number, or -1 when Step gives no row.
int LocalDesk::Count(const std::string& sql) {
    SQLiteTickets connection;
    EXPECT_TRUE(connection.Open(DefaultDatabasePath()));
    dvx::SQLiteStatement statement;
    EXPECT_EQ(connection.Prepare(dvx::String::FromUtf8(sql).c_str(), statement), 0) << sql;
    bool done = false;
    return statement.Step(done) ? statement.ColumnNumber(0) : -1;
}

std::string QueryText(const std::string& sql) {
    SQLiteTickets connection;
    EXPECT_TRUE(connection.Open(DefaultDatabasePath()));
    dvx::SQLiteStatement statement;
    EXPECT_EQ(connection.Prepare(dvx::String::FromUtf8(sql).c_str(), statement), 0) << sql;
    bool failed = false;
    if (!statement.NextRow(failed)) return "<none>";
    const char16_t* text = statement.ColumnText(0);
    return text ? dvx::String(text).ToUtf8() : std::string("<null>");
}

// Presses at the first point, moves to each point with the left button held (the first point
// included), then releases at the last. The events go straight to the pane through sendEvent, with
// global positions mapped from it.
void Stroke(QWidget* pane, std::initializer_list<QPoint> points) {
    auto send = [pane](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(at), pane->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(pane, &event);
    };
    send(QEvent::MouseButtonPress, *points.begin(), Qt::LeftButton, Qt::LeftButton);
    for (QPoint at : points) send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, *(points.end() - 1), Qt::LeftButton, Qt::NoButton);
}

// All rows go in one transaction, and text goes through Quoted, so names with apostrophes still
// insert.
void LocalDesk::AddTickets(const std::vector<DemoTicket>& tickets) {
    std::string sql = "BEGIN;";
    for (const DemoTicket& t : tickets) {
        sql += "INSERT INTO tickets (ticketid, ticketdisplayid, departmentid, ticketstatusid, priorityid, "
               "ownerstaffid, fullname, subject, dateline, lastactivity, duetime, lastreplier, wantatt) VALUES (" +
               std::to_string(t.ticketid) + "," + Quoted(t.displayid) + "," + std::to_string(t.departmentid) + "," +
               std::to_string(t.statusid) + "," + std::to_string(t.priorityid) + "," + std::to_string(t.owner) + "," +
               Quoted(t.fullname) + "," + Quoted(t.subject) + "," + std::to_string(t.dateline) + "," +
               std::to_string(t.lastactivity) + "," + std::to_string(t.duetime) + "," + Quoted(t.lastreplier) + "," +
               std::to_string(t.wantatt) + ");";
    }
    Execute(sql + "COMMIT;");
}

// Each value is wrapped in CDATA. The tree part gives Support with Open (12, new) and On Hold (0),
// Billing (new) with Open (3), and Sales with On Hold (1) and Closed (0); the tree tests' labels,
// icons and status ids come from these.
std::string LocalDesk::LoginAnswer() {
    auto c = [](const std::string& v) { return "<![CDATA[" + v + "]]>"; };
    auto dept = [&](int id, const std::string& title) {
        return "<department><departmentid>" + c(std::to_string(id)) + "</departmentid><title>" + c(title) +
               "</title><isassigned>" + c("1") + "</isassigned></department>";
    };
    auto status = [&](int id, const std::string& title, const std::string& colour) {
        return "<status><ticketstatusid>" + c(std::to_string(id)) + "</ticketstatusid><title>" + c(title) +
               "</title><statuscolor>" + c(colour) + "</statuscolor></status>";
    };
    auto priority = [&](int id, const std::string& title, const std::string& colour) {
        return "<priority><priorityid>" + c(std::to_string(id)) + "</priorityid><title>" + c(title) +
               "</title><prioritycolor>" + c(colour) + "</prioritycolor></priority>";
    };
    auto treeStatus = [&](int id, const std::string& title, int count, bool isnew) {
        return "<status><title>" + c(title) + "</title><isnew>" + c(isnew ? "1" : "0") + "</isnew><count>" +
               c(std::to_string(count)) + "</count><ticketstatusid>" + c(std::to_string(id)) +
               "</ticketstatusid><iscached>" + c("0") + "</iscached></status>";
    };
    auto treeDept = [&](int id, const std::string& title, bool isnew, const std::string& statuses) {
        return "<department><title>" + c(title) + "</title><isnew>" + c(isnew ? "1" : "0") + "</isnew><departmentid>" +
               c(std::to_string(id)) + "</departmentid>" + statuses + "</department>";
    };
    return "<login><sessionid>" + c("s1") + "</sessionid><version>" + c("3.0") + "</version><staffid>" + c("5") +
           "</staffid>" + dept(1, "Support") + dept(2, "Billing") + dept(3, "Sales") +
           status(1, "Open", "#22AD0B") + status(2, "On Hold", "#EDC902") + status(3, "Closed", "#808080") +
           priority(1, "Low", "#8FA0B0") + priority(2, "High", "#FF0000") +
           "<staff><staffid>" + c("5") + "</staffid><fullname>" + c("Dana Demo") + "</fullname><email>" +
           c("dana@example.com") + "</email></staff>" + "<tree>" +
           treeDept(1, "Support", false, treeStatus(1, "Open", 12, true) + treeStatus(2, "On Hold", 0, false)) +
           treeDept(2, "Billing", true, treeStatus(1, "Open", 3, false)) +
           treeDept(3, "Sales", false, treeStatus(2, "On Hold", 1, false) + treeStatus(3, "Closed", 0, false)) +
           "</tree></login>";
}

// When parsing fails, the status's description goes into the assertion message.
void LocalDesk::LogIn() {
    const std::u16string text = dvx::FromUtf8(LoginAnswer());
    XMLMgrLock mgr;
    SyncStatus status;
    ASSERT_TRUE(mgr->ParseLogin(text, status, nullptr)) << status.Describe().ToUtf8();
}

// Times are relative to now, so ages and due times read the same on any run; h and d are the
// seconds in an hour and in a day. Only ticket 104 sets wantatt, and the others keep 0.
std::vector<DemoTicket> LocalDesk::DefaultTickets(std::int64_t now) {
    constexpr std::int64_t h = 3600, d = 24 * h;
    return {
        {101, "ABC-101", 1, 1, 2, 5, "Ann Archer", "Printer on floor 3 jams on every job", now - 5 * d, now - 300,
         now + 3 * h, "Ann Archer"},
        {102, "ABC-102", 1, 2, 1, 0, "bob baker", "VPN drops every ten minutes", now - 4 * d, now - 5 * h,
         now + 30 * 60, "Dana Demo"},
        {103, "ABC-103", 2, 1, 1, 7, "Carla Chen", "Invoice 2291 charged twice", now - 3 * d, now - 2 * d,
         now + 2 * d + h, "Carla Chen"},
        {104, "ABC-104", 3, 2, 2, 5, "Dmitri Dorn", "Quote for 40 licences", now - 2 * d, now - 2 * d - 1,
         now - 6 * h, "Dana Demo", 1},
        {105, "ABC-105", 1, 3, 1, 0, "Eve O'Neil", "Password reset link expired", now - d, now - 90 * 60, 0,
         "Eve O'Neil"},
    };
}

std::unique_ptr<MainWindow> LocalDesk::OpenWindow() {
    MainWindowSetup setup;
    setup.host = &host;
    setup.listParams = TicketListParams();
    setup.openTicket = [](const TicketRecord&, int) {};
    return std::make_unique<MainWindow>(std::move(setup));
}

void LocalDesk::MakeCurrent(int ticketid) {
    SQLiteTickets connection;
    ASSERT_TRUE(connection.Open(DefaultDatabasePath()));
    CurrentTicket current;
    ASSERT_TRUE(LoadTicket(connection, ticketid, *current));
}

// Waits both for a Finished signal and for no loader work still running. The connection is dropped
// before returning because its lambda holds a reference to the local counter. The last
// processEvents gives the window one more turn of the event loop after the load.
void LocalDesk::Load(MainWindow& window) {
    int finished = 0;
    auto done = QObject::connect(window.Loader(), &TicketListLoader::Finished, [&] { ++finished; });
    window.StartLoading();
    EXPECT_TRUE(WaitFor([&] { return finished > 0 && window.Loader()->Running() == 0; }));
    QObject::disconnect(done);
    QCoreApplication::processEvents();
}

// The server takes a free loopback port, so its URL is read only after it starts. The settings
// then get that URL, the demo user and the MD5 digest of the demo password, followed by an empty
// schema.
ServedDesk::ServedDesk() {
    App();
    server_ = std::make_unique<dvx::server::HelpDeskServer>();  // loopback, a free port
    server_->SeedDemo();
    server_->Start();  // a server that cannot start fails the test rather than skipping it
    dvx::String digest;
    EXPECT_TRUE(dvx::MD5::Digest(std::string(dvx::server::kDemoPassword), digest));
    EXPECT_TRUE(dvx::Settings::WriteString(dvx::Settings::kServerUrl, dvx::String::FromUtf8(server_->Url())));
    EXPECT_TRUE(dvx::Settings::WriteString(dvx::Settings::kUserName, dvx::String::FromUtf8(dvx::server::kDemoUser)));
    EXPECT_TRUE(dvx::Settings::WriteString(dvx::Settings::kPasswordDigest, digest));
    const dvx::String db = DefaultDatabasePath();
    EXPECT_TRUE(CreateSchema(db));
    EXPECT_TRUE(WriteConfiguredPath(db));
}

// Stops the server first, then clears the same things LocalDesk's destructor does.
ServedDesk::~ServedDesk() {
    server_->Stop();
    XMLMgrLock mgr;
    mgr->Clear();
    TakeSyncReport();
}

}  // namespace DorvexMobile::test
