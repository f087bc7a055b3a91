#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>

namespace DorvexMobile {

// The desktop's notification service (org.freedesktop.Notifications) on the session bus named by
// DBUS_SESSION_BUS_ADDRESS. Nothing touches the bus before Probe, and the probe runs on a thread
// of its own with a short deadline: a desktop without a bus, or with a bus that does not answer,
// costs the window nothing. Notifications are sent without waiting for the answer.
class NotificationService : public QObject {
    Q_OBJECT
public:
    enum class State { Unknown, Probing, Answering, Absent };

    explicit NotificationService(std::chrono::milliseconds deadline = std::chrono::seconds(2),
                                 QObject* parent = nullptr);
    // A probe under way is left to end on its own: a bus that hangs never holds up closing.
    ~NotificationService() override;

    // Connects and asks the service who it is; Answered tells how that went. Does nothing while a
    // probe runs or once the service answered.
    void Probe();
    State CurrentState() const { return state_; }

    // Shows a notification whose activation opens the program; shown gets its number once the
    // service gave it. Only when the service answered; false otherwise.
    bool Notify(const QString& summary, const QString& body, std::function<void(quint32 id)> shown);
    // The service shows the body's markup, so texts in it must be escaped.
    bool TakesMarkup() const { return markup_; }

signals:
    void Answered(bool answering);
    // The user activated the notification with this number.
    void Activated(quint32 id);

private Q_SLOTS:
    void OnActionInvoked(uint id, const QString& action);

private:
    void Probed(bool answering, bool markup);

    std::chrono::milliseconds deadline_;
    QString connectionName_;
    State state_ = State::Unknown;
    bool markup_ = false;
    // Lives exactly as long as this object: a probe's result checks it first.
    std::shared_ptr<void> alive_ = std::make_shared<char>();
};

}  // namespace DorvexMobile
