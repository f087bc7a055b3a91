/*
 * Turns database readings into desktop notifications and tray counts. Each reading builds a
 * NewsState on the one-thread pool and hands it back through a queued call to TakeIn. TakeIn alone
 * updates known_ and the tray, and after a synchronisation it also tells what is new. The
 * service's answer re-evaluates the tray, and its activations are mapped back through shown_ to
 * that notification's tickets.
 */
#include "desktop/DesktopNews.h"

#include <QSystemTrayIcon>
#include <QTimer>

#include "core/Settings.h"
#include "widgets/Text.h"

namespace DorvexMobile {
namespace {

// How many subjects a notification about several tickets names.
constexpr std::size_t kSubjectsNamed = 3;

// Escaped only for a service that renders body markup, so a subject such as "a < b" reaches the
// user as written.
QString Subject(const NewTicket& ticket, bool markup) {
    const QString subject = ToQString(ticket.subject);
    return markup ? subject.toHtmlEscaped() : subject;
}

}  // namespace

DesktopNews::DesktopNews(std::chrono::milliseconds busDeadline, QObject* parent)
    : QObject(parent), service_(busDeadline) {
    // One thread: readings run one after another, and their results are queued back in the order
    // they started.
    pool_.setMaxThreadCount(1);
    connect(&service_, &NotificationService::Answered, this, &DesktopNews::UpdateTray);
    connect(&service_, &NotificationService::Activated, this, [this](quint32 id) {
        // Ids never recorded here are ignored, such as another program's notifications or one
        // whose number has not come back yet.
        const auto found = shown_.find(id);
        if (found == shown_.end()) return;
        if (found->second.size() == 1) emit OpenTicketRequested(found->second.front());
        else emit OpenListRequested();
    });
    connect(&tray_, &NewsTray::SyncRequested, this, &DesktopNews::SyncRequested);
    connect(&tray_, &NewsTray::OpenRequested, this, &DesktopNews::OpenListRequested);
    // Once the window is up: starting the program never waits for the bus or the database.
    QTimer::singleShot(0, this, [this] {
        if (IsOn()) service_.Probe();
        StartReading(Reading::Baseline);
    });
}

DesktopNews::~DesktopNews() { pool_.waitForDone(); }

bool DesktopNews::IsOn() const { return dvx::Settings::ReadNotifyActivity() != 0; }

void DesktopNews::SyncEnded() {
    Recheck();
    StartReading(Reading::AfterSync);
}

void DesktopNews::Refresh() { StartReading(Reading::Counts); }

void DesktopNews::SettingsChanged() {
    Recheck();
    StartReading(Reading::Baseline);
}

void DesktopNews::Recheck() {
    if (IsOn()) service_.Probe();
    UpdateTray();
}

void DesktopNews::StartReading(Reading reading) {
    ++pending_;
    // The destructor waits for the pool, so this stays valid during the reading; a queued
    // hand-back tied to a destroyed object is dropped.
    pool_.start([this, reading] {
        NewsState state;
        const bool ok = ReadNewsState(state);
        QMetaObject::invokeMethod(
            this, [this, reading, ok, state = std::move(state)] { TakeIn(reading, ok, state); }, Qt::QueuedConnection);
    });
}

void DesktopNews::TakeIn(Reading reading, bool ok, const NewsState& state) {
    --pending_;
    if (ok) {
        // Only a synchronisation brings news: a count taken meanwhile (while one downloads, even)
        // must not pass for what the user was told of.
        if (reading == Reading::AfterSync) Tell(NewsSince(known_, state));
        // Example: known_ holds tickets 1 and 2, and a Counts reading mid-sync sees 1, 2 and 3.
        // The tray shows 3, but known_ keeps 1 and 2, so the reading after the sync still compares
        // against them.
        if (reading != Reading::Counts) known_.fresh = state.fresh;
        known_.waiting = state.waiting;
        tray_.SetCounts(static_cast<int>(state.fresh.size()), state.waiting);
    }
    // Emitted on failure too, so a waiter learns the reading ended; a failed reading leaves known_
    // and the tray as they were.
    emit Read();
}

void DesktopNews::Tell(const std::vector<NewTicket>& news) {
    if (news.empty() || !IsOn()) return;
    const bool markup = service_.TakesMarkup();
    QString summary, body;
    if (news.size() == 1) {
        summary = QStringLiteral("1 ticket has new activity");
        body = Subject(news.front(), markup);
    } else {
        summary = QStringLiteral("%1 tickets have new activity").arg(news.size());
        QStringList subjects;
        // With five tickets: three subjects, then "and 2 more".
        for (std::size_t i = 0; i < news.size() && i < kSubjectsNamed; ++i) subjects << Subject(news[i], markup);
        if (news.size() > kSubjectsNamed) subjects << QStringLiteral("and %1 more").arg(news.size() - kSubjectsNamed);
        body = subjects.join(QLatin1Char('\n'));
    }
    // Every ticket goes with the notification, named or not, so activating one about several opens
    // the list.
    std::vector<std::int32_t> tickets;
    for (const NewTicket& ticket : news) tickets.push_back(ticket.ticketid);
    service_.Notify(summary, body, [this, tickets = std::move(tickets)](quint32 id) { shown_[id] = tickets; });
}

void DesktopNews::UpdateTray() {
    // Asked only once the bus answered: the tray's own lookup runs on this thread.
    tray_.SetShown(IsOn() && service_.CurrentState() == NotificationService::State::Answering &&
                   QSystemTrayIcon::isSystemTrayAvailable());
}

}  // namespace DorvexMobile
