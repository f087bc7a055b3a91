// The window tells the desktop about new activity: real synchronisations against the reference
// server, a private session bus, and a stand-in for the notification service that records what it
// was sent and clicks when told.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QPushButton>
#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>

#include "UiTestSupport.h"
#include "app/Synchronization.h"
#include "cli/Command.h"
#include "core/Settings.h"
#include "core/TicketRecord.h"
#include "desktop/DesktopNews.h"
#include "server/HelpDeskServer.h"
#include "settings/MiscPage.h"
#include "shell/MainWindow.h"
#include "shell/TicketListLoader.h"
#include "shell/TicketView.h"

namespace DorvexMobile::test {
namespace {

using namespace std::chrono_literals;
using Ids = std::vector<int>;

// A session bus of the test's own: its configuration names no service files, so nothing the
// machine has installed can be started on it.
class PrivateBus {
public:
    PrivateBus() {
        const std::string config = (dir_ / "session.conf").string();
        // The configuration listens on a socket in the temporary directory, and its default policy
        // lets any sender reach any destination and own any name.
        std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                 " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                 "<busconfig><type>session</type><listen>unix:dir="
                              << dir_.Path().string()
                              << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                 "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                 "<allow own=\"*\"/></policy></busconfig>\n";
        // --nofork keeps the daemon as this child process, so kill() in the destructor stops it,
        // and --print-address writes the bus address as its first line of output.
        daemon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + QString::fromStdString(config),
                                                      QStringLiteral("--print-address"), QStringLiteral("--nofork")});
        // Waits until the address line can be read or the daemon has exited; after an exit,
        // readLine gives nothing, and the empty-address check then prints the daemon's stderr.
        EXPECT_TRUE(WaitFor([&] { return daemon_.canReadLine() || daemon_.state() == QProcess::NotRunning; }))
            << "dbus-daemon did not start";
        address_ = QString::fromLocal8Bit(daemon_.readLine()).trimmed();
        EXPECT_FALSE(address_.isEmpty()) << daemon_.readAllStandardError().toStdString();
    }
    ~PrivateBus() {
        // Drops the connection named "test" before the daemon dies, so a later connectToBus with
        // that name opens a new connection instead of handing back the old one.
        QDBusConnection::disconnectFromBus(QStringLiteral("test"));
        daemon_.kill();
        daemon_.waitForFinished();
    }
    const QString& Address() const { return address_; }
    // Each call reuses the one connection named "test", since Qt returns the existing connection
    // for a name that is already connected.
    QDBusConnection Connection() const { return QDBusConnection::connectToBus(address_, QStringLiteral("test")); }

private:
    dvx::test::TempDir dir_;
    QProcess daemon_;
    QString address_;
};

// The stand-in notification service (NotificationStandIn.cpp) on a bus.
class StandIn {
public:
    StandIn(const PrivateBus& bus, const QStringList& arguments = {}) : bus_(bus) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The child sees only this private bus as its session bus.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.Address());
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        process_.start(QStringLiteral(DVX_STAND_IN), arguments);
        EXPECT_TRUE(WaitFor([&] {
            // Ready once the process owns the notification service name on the bus.
            return bus_.Connection().interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications"));
        })) << "the stand-in did not register";
    }
    ~StandIn() {
        process_.kill();
        process_.waitForFinished();
    }
    // "app|summary|body|actions", one per notification, in the order they came.
    std::vector<std::string> Sent() const {
        // Asks the service process through its own interface at /standin, not through the
        // notification interface.
        const QDBusReply<QStringList> reply = bus_.Connection().call(Call("Sent"));
        EXPECT_TRUE(reply.isValid()) << reply.error().message().toStdString();
        std::vector<std::string> sent;
        for (const QString& notification : reply.value()) sent.push_back(notification.toStdString());
        return sent;
    }
    void Invoke(uint id, const QString& action) const {
        // Makes the service report that notification id was activated with this action key, as if
        // the user had clicked it.
        QDBusMessage message = Call("Invoke");
        message << id << action;
        bus_.Connection().call(message);
    }

private:
    static QDBusMessage Call(const char* method) {
        return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/standin"),
                                              QStringLiteral("org.dorvex.StandIn"), QString::fromLatin1(method));
    }
    const PrivateBus& bus_;
    QProcess process_;
};

// The environment names a bus for as long as the object lives.
class BusAddress {
public:
    explicit BusAddress(const QByteArray* address) {
        // A null address removes the variable, so Qt finds no session bus address at all. The
        // destructor always removes it rather than restoring any earlier value.
        if (address) qputenv("DBUS_SESSION_BUS_ADDRESS", *address);
        else qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    ~BusAddress() { qunsetenv("DBUS_SESSION_BUS_ADDRESS"); }
};

// The window over the served demo desk, synchronised once, on the environment's bus.
class NewsWindow {
public:
    // answered: wait until the bus is known to answer or not; a bus that hangs is not waited for.
    explicit NewsWindow(ServedDesk& desk, bool answered = true) : desk_(desk), answered_(answered) {
        MainWindowSetup setup;
        setup.host = &desk.host;
        // Records the ids of opened tickets instead of showing a ticket window; the int argument
        // is ignored.
        setup.openTicket = [this](const TicketRecord& ticket, int) { opened.push_back(ticket.ticketid); };
        window = std::make_unique<MainWindow>(std::move(setup));
        window->show();
        QObject::connect(window->Loader(), &TicketListLoader::Finished, [this] { ++loads; });
        QObject::connect(window->News(), &DesktopNews::Read, [this] { ++reads; });
        // Waits for the first news read and, when answered, for the service probe to settle. The
        // Sync then runs once, so later changes are measured against a list that is already
        // synchronised.
        EXPECT_TRUE(WaitFor([&] { return reads > 0 && (!answered_ || Probed()); }));
        Sync();
    }
    // Lets a running synchronisation end before the window is destroyed, waiting at most 30 s.
    ~NewsWindow() { WaitFor([&] { return !window->Sync()->IsRunning(); }, 30s); }

    bool Probed() const {
        const auto state = window->News()->Service().CurrentState();
        // Probing counts as not settled; only Answering or Absent end the wait.
        return state == NotificationService::State::Answering || state == NotificationService::State::Absent;
    }
    // A synchronisation from the Sync key, until the list and the news are read again.
    void Sync() {
        // Counts taken before the click let the wait tell this synchronisation's list load and
        // news read apart from earlier ones.
        const int loadsBefore = loads, readsBefore = reads;
        window->SyncKey()->click();
        ASSERT_TRUE(WaitFor([&] {
            return !window->Sync()->IsRunning() && loads > loadsBefore && reads > readsBefore &&
                   window->News()->Pending() == 0 && (!answered_ || Probed());
        }, 60s));
        // A synchronisation that ends any other way than Completed fails the test.
        ASSERT_EQ(window->Sync()->LastEnd(), SyncEnd::Completed);
    }
    int TicketAt(int row) const { return window->List()->Row(row)->ticketid; }
    std::string Subject(int ticketid) const {
        // Looks the row up by ticket id, because row positions can change after a synchronisation.
        return window->List()->Row(window->List()->FindRow(ticketid))->subject.ToUtf8();
    }
    // Bold rows are the ones the list marks as having new activity; ids come in list row order.
    Ids BoldIds() const {
        Ids ids;
        for (int i = 0; i < window->List()->Count(); ++i)
            if (window->List()->Row(i)->bold) ids.push_back(window->List()->Row(i)->ticketid);
        return ids;
    }
    // Somebody else moves the ticket on the server.
    void MoveOnServer(int ticketid) {
        // Moving lastactivity an hour forward on the server is what makes the next synchronisation
        // see the ticket as changed; at() throws for an unknown id.
        desk_.Server().WithDesk([&](dvx::server::Desk& d) { d.tickets.at(ticketid).lastactivity += 3600; });
    }
    // The user replies, as dorvex does from a terminal.
    void Reply(int ticketid) {
        std::string displayid;
        desk_.Server().WithDesk([&](dvx::server::Desk& d) { displayid = d.tickets.at(ticketid).displayid; });
        std::istringstream in;
        std::ostringstream out, err;
        dvx::cli::Terminal terminal(in, out, err, false, false, false);
        // Runs the command-line client in-process with empty input and captured output. A nonzero
        // exit code fails the test and prints its error text.
        ASSERT_EQ(dvx::cli::RunDorvex({"--yes", "reply", displayid, "--text", "On it."}, terminal), 0) << err.str();
    }
    // A client writes to the ticket on the server.
    void ClientPost(int ticketid) {
        desk_.Server().WithDesk([&](dvx::server::Desk& d) {
            dvx::server::Ticket& ticket = d.tickets.at(ticketid);
            dvx::server::Post post;
            post.id = d.NextPostId();
            // The post is dated 120 s past now and copied to lastactivity, so the ticket's
            // activity moves forward.
            post.dateline = static_cast<std::int64_t>(std::time(nullptr)) + 120;
            post.fullname = "A Client";
            post.contents = "Any news?";
            ticket.posts.push_back(post);
            ticket.lastactivity = post.dateline;
        });
    }

    std::unique_ptr<MainWindow> window;
    Ids opened;
    int loads = 0;
    int reads = 0;

private:
    ServedDesk& desk_;
    bool answered_;
};

std::string Notification(const std::string& summary, const std::string& body) {
    // The expected record line: app name, summary, body, then the actions default and Open.
    return "DorvexMobile|" + summary + "|" + body + "|default,Open";
}

class DesktopNewsTest : public ::testing::Test {
protected:
    ServedDesk desk;
    PrivateBus bus;
    // Members are built in declaration order: the desk, the bus, its address, then the environment
    // variable naming it. They are destroyed in reverse, so the variable is unset before the bus
    // stops.
    QByteArray address = bus.Address().toLocal8Bit();
    BusAddress named{&address};
};

TEST_F(DesktopNewsTest, OneNotificationPerSyncWithNewsNoneWithoutAndNoneForTheUsersOwnChange) {
    StandIn service(bus);
    NewsWindow news(desk);
    ASSERT_EQ(news.window->News()->Service().CurrentState(), NotificationService::State::Answering);
    EXPECT_TRUE(news.window->News()->IsOn()) << "on by default";
    // Four distinct tickets taken from the rows of the first synchronised list.
    const int own = news.TicketAt(0), other1 = news.TicketAt(1), other2 = news.TicketAt(2), both = news.TicketAt(3);

    news.Sync();  // nothing moved
    news.Reply(own);
    const int readsBefore = news.reads;
    // Refresh rereads the news without synchronising, so the tooltip shows the terminal reply as
    // one queued change.
    news.window->News()->Refresh();
    ASSERT_TRUE(WaitFor([&] { return news.reads > readsBefore; }));
    EXPECT_TRUE(news.window->News()->Tray().ToolTip().endsWith(QStringLiteral("\n1 change waiting to be sent")));
    news.Sync();  // the reply comes back
    EXPECT_EQ(news.BoldIds(), Ids{}) << "the user's own reply is not new to the user";

    news.MoveOnServer(other1);
    news.MoveOnServer(other2);
    news.Sync();
    // Exactly the two tickets moved by somebody else are bold.
    EXPECT_EQ(news.BoldIds().size(), 2u);

    // The user's reply and a client's post in the same synchronisation: the client's is news.
    news.Reply(both);
    news.ClientPost(both);
    news.Sync();

    // The body lists subjects by ascending ticket id, one per line, whichever ticket moved first.
    const auto [low, high] = std::minmax(other1, other2);
    const std::string twoSubjects = news.Subject(low) + "\n" + news.Subject(high);
    const std::vector<std::string> expected{Notification("2 tickets have new activity", twoSubjects),
                                            Notification("1 ticket has new activity", news.Subject(both))};
    // The two quiet synchronisations and the one with only the reply sent nothing, so exactly
    // these two lines are expected.
    ASSERT_TRUE(WaitFor([&] { return service.Sent().size() >= expected.size(); }));
    EXPECT_EQ(service.Sent(), expected) << "none before the two synchronisations with news, one for each";
}

TEST_F(DesktopNewsTest, ActivationOpensTheTicketOrTheList) {
    StandIn service(bus);
    NewsWindow news(desk);
    const int one = news.TicketAt(4);
    news.MoveOnServer(one);
    news.Sync();
    ASSERT_TRUE(WaitFor([&] { return service.Sent().size() == 1; }));
    // Minimised first, so the later isMinimized check proves that activation raised the window.
    news.window->showMinimized();
    service.Invoke(1, QStringLiteral("default"));
    ASSERT_TRUE(WaitFor([&] { return !news.opened.empty(); }));
    EXPECT_EQ(news.opened, Ids{one});
    EXPECT_FALSE(news.window->isMinimized());
    // Opening the ticket from the desktop clears its bold mark.
    EXPECT_EQ(news.BoldIds(), Ids{}) << "opened from the desktop, the ticket is seen";

    news.MoveOnServer(news.TicketAt(5));
    news.MoveOnServer(news.TicketAt(6));
    news.Sync();
    ASSERT_TRUE(WaitFor([&] { return service.Sent().size() == 2; }));
    news.window->showMinimized();
    // An unknown action key goes first. Only the default one must bring the window back, and with
    // two tickets no ticket is opened.
    service.Invoke(2, QStringLiteral("other"));
    service.Invoke(2, QStringLiteral("default"));
    ASSERT_TRUE(WaitFor([&] { return !news.window->isMinimized(); }));
    EXPECT_EQ(news.opened, Ids{one}) << "several tickets: the window shows the list";
}

TEST_F(DesktopNewsTest, TheMiscBoxTurnsItOffAndOnAgain) {
    StandIn service(bus);
    NewsWindow news(desk);
    const auto setBox = [&](bool checked) {
        // Each change goes through a fresh page and is saved, as the user's OK would.
        MiscPage page(desk.host, nullptr);
        page.NotifyActivity()->setChecked(checked);
        ASSERT_TRUE(page.ValidateAndSave());
    };
    {
        MiscPage page(desk.host, nullptr);
        EXPECT_TRUE(page.NotifyActivity()->isChecked());
    }
    setBox(false);
    // Unchecked is stored as 0.
    EXPECT_EQ(dvx::Settings::ReadNotifyActivity(), 0u);
    EXPECT_FALSE(MiscPage(desk.host, nullptr).NotifyActivity()->isChecked());
    const int quiet = news.TicketAt(0), told = news.TicketAt(1);
    news.MoveOnServer(quiet);
    news.Sync();
    // With the box off, the tray stays hidden even though a ticket moved.
    EXPECT_FALSE(news.window->News()->Tray().IsShown());
    setBox(true);
    news.MoveOnServer(told);
    news.Sync();
    ASSERT_TRUE(WaitFor([&] { return !service.Sent().empty(); }));
    EXPECT_EQ(service.Sent(), std::vector{Notification("1 ticket has new activity", news.Subject(told))})
        << "the synchronisation while it was off told nothing, and is not told later";
}

TEST_F(DesktopNewsTest, SubjectsAreEscapedWhereTheServiceShowsMarkup) {
    StandIn service(bus, {QStringLiteral("--markup")});
    NewsWindow news(desk);
    const int ticket = news.TicketAt(0);
    desk.Server().WithDesk([&](dvx::server::Desk& d) {
        // Markup characters in the subject and a later activity time, so the next synchronisation
        // reports this ticket.
        d.tickets.at(ticket).subject = "Printer <b>down</b> & out";
        d.tickets.at(ticket).lastactivity += 60;
    });
    news.Sync();
    ASSERT_TRUE(WaitFor([&] { return service.Sent().size() == 1; }));
    // With --markup the service process says it shows markup, so <, > and & arrive in the body as
    // entities.
    EXPECT_EQ(service.Sent().front(), Notification("1 ticket has new activity", "Printer &lt;b&gt;down&lt;/b&gt; &amp; out"));
}

// Without a service that answers, the window works as before: nothing shown, nothing waited for.
TEST(DesktopNewsWithoutService, NothingIsShownAndNothingHangs) {
    struct Case {
        const char* name;
        bool bus;              // a private bus without the service
        const char* address;   // else this address, or none
    };
    const Case cases[] = {
        {"a bus without the service", true, nullptr},
        {"an address where no bus listens", false, "unix:path=/nonexistent/dorvex-test-bus"},
        {"no session bus at all", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServedDesk desk;
        std::optional<PrivateBus> bus;
        // An empty array means no address; BusAddress then gets null and unsets the variable.
        QByteArray address = c.address ? QByteArray(c.address) : QByteArray();
        if (c.bus) {
            // Starts a daemon that has no notification service on it.
            bus.emplace();
            address = bus->Address().toLocal8Bit();
        }
        BusAddress named(address.isEmpty() ? nullptr : &address);
        // answered stays true, so in every case the probe must settle, and the next line requires
        // it to end at Absent.
        NewsWindow news(desk);
        EXPECT_EQ(news.window->News()->Service().CurrentState(), NotificationService::State::Absent);
        const int moved = news.TicketAt(0);
        news.MoveOnServer(moved);
        news.Sync();
        EXPECT_EQ(news.BoldIds(), Ids{moved}) << "the list still marks it";
        EXPECT_FALSE(news.window->News()->Tray().IsShown());
        // A missing service raises no message box.
        EXPECT_TRUE(desk.host.Boxes().empty()) << "no box about the missing service";
    }
}

// A bus that takes the connection and never says a word: the window works meanwhile and closes
// without waiting for it.
TEST(DesktopNewsWithoutService, ABusThatNeverAnswersHoldsNothingUp) {
    ServedDesk desk;
    dvx::test::TempDir dir;
    // Accepts connections and keeps them open without ever speaking the D-Bus protocol, so a probe
    // gets no reply.
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(QString::fromStdString((dir / "bus").string())));
    std::vector<QLocalSocket*> held;
    QObject::connect(&silent, &QLocalServer::newConnection, [&] {
        while (QLocalSocket* socket = silent.nextPendingConnection()) held.push_back(socket);
    });
    QByteArray address = "unix:path=" + silent.fullServerName().toLocal8Bit();
    BusAddress named(&address);
    {
        // answered is false because the probe never settles here, and the window must not wait for
        // it.
        NewsWindow news(desk, false);
        const int moved = news.TicketAt(0);
        news.MoveOnServer(moved);
        news.Sync();
        EXPECT_EQ(news.BoldIds(), Ids{moved});
        // The probe is still under way after a full synchronisation; the list still marks the
        // moved ticket meanwhile.
        EXPECT_EQ(news.window->News()->Service().CurrentState(), NotificationService::State::Probing);
        EXPECT_TRUE(desk.host.Boxes().empty());
    }
    // Checked after the window is gone, so closing it did not wait for the silent bus.
    EXPECT_FALSE(held.empty()) << "the probe did reach the bus";
}

TEST(NewsTrayTexts, CountsAndMenu) {
    App();
    NewsTray tray;
    // Zero counts still use the plural.
    EXPECT_EQ(tray.ToolTip(), QStringLiteral("DorvexMobile\n0 tickets with new activity\n0 changes waiting to be sent"));
    // SetCounts takes the count of tickets with new activity first and the count of waiting
    // changes second; the texts turn singular at exactly 1.
    tray.SetCounts(1, 1);
    EXPECT_EQ(tray.ToolTip(), QStringLiteral("DorvexMobile\n1 ticket with new activity\n1 change waiting to be sent"));
    tray.SetCounts(3, 2);
    EXPECT_EQ(tray.ToolTip(), QStringLiteral("DorvexMobile\n3 tickets with new activity\n2 changes waiting to be sent"));
    int syncs = 0, opens = 0;
    QObject::connect(&tray, &NewsTray::SyncRequested, [&] { ++syncs; });
    QObject::connect(&tray, &NewsTray::OpenRequested, [&] { ++opens; });
    // Exactly two menu entries, Sync then Open, each emitting its own signal once when triggered.
    ASSERT_EQ(tray.Menu()->actions().size(), 2);
    EXPECT_EQ(tray.Menu()->actions()[0]->text(), QStringLiteral("Sync"));
    EXPECT_EQ(tray.Menu()->actions()[1]->text(), QStringLiteral("Open"));
    tray.SyncAction()->trigger();
    tray.OpenAction()->trigger();
    EXPECT_EQ(syncs, 1);
    EXPECT_EQ(opens, 1);
}

}  // namespace
}  // namespace DorvexMobile::test
