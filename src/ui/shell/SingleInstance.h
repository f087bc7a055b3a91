#pragma once
#include <QLocalServer>
#include <QObject>
#include <QString>

namespace DorvexMobile {

// One running copy per user: the first start listens on a local socket; a later start finds it,
// asks it to come forward and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString name = DefaultName(), QObject* parent = nullptr);

    // The per-user name of the socket.
    static QString DefaultName();

    // True when another copy answered and was asked to come forward.
    bool HandOffToRunningCopy(int timeoutMs = 1000);
    // Starts listening; a stale socket left by a crashed copy is removed first.
    bool Listen();

signals:
    void ActivationRequested();

private:
    QString name_;
    QLocalServer server_;
};

}  // namespace DorvexMobile
