#pragma once
#include <sys/types.h>
#include <unistd.h>

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace DorvexMobile {

// One running copy per user: the first start listens on a local socket; a later start finds it,
// asks it to come forward and ends. The socket lies in a folder only the user can enter, and a
// copy hands off only to a listener of the same user.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // owner: the user whose copy may be handed off to (this process's user; tests pass another).
    explicit SingleInstance(QString name = DefaultName(), QObject* parent = nullptr, uid_t owner = getuid());

    // The socket's path: in $XDG_RUNTIME_DIR when that is the user's own private folder, else in a
    // private folder of the user's under the temporary folder.
    static QString DefaultName();
    // The folder of the socket for these candidates; empty when neither is private to the user.
    static QString PrivateFolder(const QString& runtimeDir, const QString& tempDir);

    // True when another copy of the same user answered and was asked to come forward.
    bool HandOffToRunningCopy(int timeoutMs = 1000);
    // Starts listening; a stale socket of the same user (left by a crashed copy) is removed first.
    bool Listen();

signals:
    void ActivationRequested();

private:
    QString name_;
    uid_t owner_;
    QLocalServer server_;
};

}  // namespace DorvexMobile
