#include "shell/SingleInstance.h"

#include <sys/socket.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QLocalSocket>

namespace DorvexMobile {
namespace {

constexpr char kActivate[] = "activate\n";

// A real folder (not a link) of this user that nobody else may enter or write.
bool IsPrivateFolder(const QString& path, uid_t owner) {
    struct stat info {};
    const QByteArray native = QFile::encodeName(path);
    return !path.isEmpty() && QDir::isAbsolutePath(path) && lstat(native.constData(), &info) == 0 &&
           S_ISDIR(info.st_mode) && info.st_uid == owner && (info.st_mode & 077) == 0;
}

bool PeerIs(const QLocalSocket& socket, uid_t owner) {
    struct ucred peer {};
    socklen_t size = sizeof peer;
    const auto fd = static_cast<int>(socket.socketDescriptor());
    return fd >= 0 && getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == owner;
}

}  // namespace

SingleInstance::SingleInstance(QString name, QObject* parent, uid_t owner)
    : QObject(parent), name_(std::move(name)), owner_(owner) {
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            // Only the same user may bring this copy forward.
            if (!PeerIs(*socket, owner_)) {
                socket->abort();
                continue;
            }
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->readAll().contains("activate")) emit ActivationRequested();
            });
        }
    });
}

QString SingleInstance::PrivateFolder(const QString& runtimeDir, const QString& tempDir) {
    const uid_t me = getuid();
    if (IsPrivateFolder(runtimeDir, me)) return runtimeDir;
    // Anyone may create a name under the temporary folder first: it counts only once it is ours
    // and private.
    // Not the socket name earlier versions used there, which may still be lying about.
    const QString own = QStringLiteral("%1/DorvexMobile-run-%2").arg(tempDir).arg(me);
    mkdir(QFile::encodeName(own).constData(), 0700);
    return IsPrivateFolder(own, me) ? own : QString();
}

QString SingleInstance::DefaultName() {
    const QString folder = PrivateFolder(qEnvironmentVariable("XDG_RUNTIME_DIR"), QDir::tempPath());
    // Without a private folder the name is public; the peer's user id still guards the hand-off.
    return folder.isEmpty() ? QStringLiteral("DorvexMobile-%1").arg(getuid()) : folder + QStringLiteral("/DorvexMobile");
}

bool SingleInstance::HandOffToRunningCopy(int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(timeoutMs)) return false;
    if (!PeerIs(socket, owner_)) {
        socket.abort();
        return false;
    }
    socket.write(kActivate);
    socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::Listen() {
    // Someone else's file on the name is left alone (listening would replace it): this copy then
    // runs without the single-instance check rather than not at all.
    const QString path = QDir::isAbsolutePath(name_) ? name_ : QDir::tempPath() + QLatin1Char('/') + name_;
    struct stat info {};
    if (lstat(QFile::encodeName(path).constData(), &info) == 0 && info.st_uid != owner_) return false;
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (server_.listen(name_)) return true;
    QLocalServer::removeServer(name_);  // a stale socket of a crashed copy
    return server_.listen(name_);
}

}  // namespace DorvexMobile
