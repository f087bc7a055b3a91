// A stand-in for the desktop's notification service on the session bus the environment names:
// it answers as org.freedesktop.Notifications, keeps every notification it was sent, and on a
// test's word emits ActionInvoked as a desktop does when the user clicks one. The test reads and
// drives it through org.dorvex.StandIn at /standin. With "--markup" it shows body markup.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace {

class Notifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit Notifications(bool markup) : markup_(markup) {}
    QStringList sent;

public Q_SLOTS:
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
        vendor = QStringLiteral("DorvexMobile tests");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("stand-in");
    }
    QStringList GetCapabilities() {
        QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};
        if (markup_) capabilities << QStringLiteral("body-markup");
        return capabilities;
    }
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int timeout) {
        Q_UNUSED(replaces);
        Q_UNUSED(icon);
        Q_UNUSED(hints);
        Q_UNUSED(timeout);
        sent << QStringLiteral("%1|%2|%3|%4").arg(app, summary, body, actions.join(QLatin1Char(',')));
        return static_cast<uint>(sent.size());
    }
    void CloseNotification(uint) {}

Q_SIGNALS:
    void ActionInvoked(uint id, const QString& action);
    void NotificationClosed(uint id, uint reason);

private:
    bool markup_;
};

class StandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.dorvex.StandIn")
public:
    explicit StandIn(Notifications& notifications) : notifications_(notifications) {}

public Q_SLOTS:
    QStringList Sent() { return notifications_.sent; }
    void Invoke(uint id, const QString& action) { emit notifications_.ActionInvoked(id, action); }

private:
    Notifications& notifications_;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Notifications notifications(app.arguments().contains(QStringLiteral("--markup")));
    StandIn standIn(notifications);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &notifications,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) ||
        !bus.registerObject(QStringLiteral("/standin"), &standIn, QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications")))
        return 1;
    return app.exec();
}

#include "NotificationStandIn.moc"
