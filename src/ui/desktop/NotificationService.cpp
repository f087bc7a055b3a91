/*
 * Talks to the desktop notification service over a private, named session-bus connection. Probe
 * runs the blocking connect and queries on a detached thread, then posts the outcome to the
 * application's thread. There Probed subscribes to ActionInvoked and sets the state, and Notify
 * and Activated work only once that state is Answering. alive_ lets a late probe result learn
 * whether its object still exists.
 */
#include "desktop/NotificationService.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>
#include <atomic>
#include <system_error>
#include <thread>

namespace DorvexMobile {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

QDBusMessage Call(const char* method) {
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, QString::fromLatin1(method));
}

// Each service has a connection of its own, so that closing one never closes another's.
QString NextConnectionName() {
    // Atomic because probes on other threads take names too; the first name ends in 1.
    static std::atomic<int> next{0};
    return QStringLiteral("dorvex-notifications-%1").arg(++next);
}

}  // namespace

NotificationService::NotificationService(std::chrono::milliseconds deadline, QObject* parent)
    : QObject(parent), deadline_(deadline), connectionName_(NextConnectionName()) {}

NotificationService::~NotificationService() {
    // While a probe connects, Qt's bus thread holds what closing would wait for; the probe closes
    // its connection itself when it finds this object gone.
    if (state_ != State::Probing) QDBusConnection::disconnectFromBus(connectionName_);
}

void NotificationService::Probe() {
    // Unknown or Absent may probe again, so a service that appears later is found by the next
    // Probe.
    if (state_ == State::Probing || state_ == State::Answering) return;
    state_ = State::Probing;
    // Only the bus the environment names: without one there is nothing to start or look for.
    const QString address = QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS"));
    try {
        std::thread([alive = std::weak_ptr<void>(alive_), self = this, address, name = connectionName_,
                     timeout = static_cast<int>(deadline_.count())] {
            bool answering = false, markup = false;
            if (!address.isEmpty()) {
                // A connection left under this name by an earlier probe is closed first, so
                // connectToBus opens a fresh one.
                QDBusConnection::disconnectFromBus(name);
                QDBusConnection bus = QDBusConnection::connectToBus(address, name);
                if (bus.isConnected()) {
                    // Answering needs a real reply within the deadline; an error or a timeout
                    // counts as absent.
                    answering = bus.call(Call("GetServerInformation"), QDBus::Block, timeout).type() ==
                                QDBusMessage::ReplyMessage;
                }
                if (answering) {
                    const QDBusMessage capabilities = bus.call(Call("GetCapabilities"), QDBus::Block, timeout);
                    // markup stays false when the reply carries no arguments.
                    markup = !capabilities.arguments().isEmpty() &&
                             capabilities.arguments().first().toStringList().contains(QStringLiteral("body-markup"));
                }
            }
            // Posted to qApp rather than to this, since the object may be gone by the time the
            // probe ends.
            QMetaObject::invokeMethod(qApp, [alive, self, name, answering, markup] {
                if (alive.lock()) self->Probed(answering, markup);
                else QDBusConnection::disconnectFromBus(name);
            }, Qt::QueuedConnection);
        }).detach();
    } catch (const std::system_error&) {
        // No thread could be started: the service counts as absent at once, and a later Probe may
        // try again.
        Probed(false, false);
    }
}

void NotificationService::Probed(bool answering, bool markup) {
    // From any sender: naming the service would look its owner up, waiting for the bus.
    if (answering)
        answering = QDBusConnection(connectionName_)
                        .connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                                 SLOT(OnActionInvoked(uint, QString)));
    // A failed subscription counts as absent, since activations could never be heard.
    state_ = answering ? State::Answering : State::Absent;
    markup_ = markup;
    emit Answered(answering);
}

bool NotificationService::Notify(const QString& summary, const QString& body,
                                 std::function<void(quint32 id)> shown) {
    if (state_ != State::Answering) return false;
    QDBusMessage message = Call("Notify");
    // In the notification protocol's order: application name, 0 for a new notification rather than
    // a replacement, icon, summary, body, and actions as key and label pairs. Hints come next,
    // then -1 for the server's own expiry.
    message << QStringLiteral("DorvexMobile") << quint32(0) << QStringLiteral("dorvexmobile") << summary << body
            << QStringList{QStringLiteral("default"), QStringLiteral("Open")}
            << QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("dorvexmobile")}} << qint32(-1);
    const QDBusPendingCall call =
        QDBusConnection(connectionName_).asyncCall(message, static_cast<int>(deadline_.count()));
    // Parented to this, so a pending watcher goes with the object; each finished one deletes
    // itself.
    auto* watcher = new QDBusPendingCallWatcher(call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [shown = std::move(shown)](QDBusPendingCallWatcher* finished) {
        const QDBusPendingReply<quint32> reply = *finished;
        // shown is not called when the service replied with an error or not within the deadline.
        if (!reply.isError() && shown) shown(reply.value());
        finished->deleteLater();
    });
    return true;
}

void NotificationService::OnActionInvoked(uint id, const QString& action) {
    // Only the "default" action, the one Notify offers; ids are passed on unfiltered.
    if (action == QLatin1String("default")) emit Activated(id);
}

}  // namespace DorvexMobile
