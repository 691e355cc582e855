#include "panel/one_panel.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "failure/boundary.h"
#include "panel/placement.h"
#include "platform/private_place.h"

namespace vessik {
namespace {

// "front\n" and "ok\n": a longer line is no start of this program's.
constexpr qint64 kLineLimit = 64;
// A start sends its line at once; one that keeps the connection and says nothing is dropped.
constexpr int kSilenceMs = 3000;

// Named by the user and the real directory, so a folder reached through a link
// is the same folder.
QString key() {
    const QString dir = QDir::current().canonicalPath();
    const QString user = QString::fromStdString(platform::user_id());
    const QByteArray digest = QCryptographicHash::hash((user + u'\n' + dir).toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("vessik-") + QString::fromLatin1(digest.toHex().left(24));
}

// Held for the whole run by the panel of the directory: the system lets go of it
// when the process ends, however it ends.
std::unique_ptr<QLockFile> g_lock;
// Where later starts find this panel; empty where there is no private place to meet in.
QString g_server;

bool ask_to_come_forward(const QString& name) {
    QLocalSocket socket;
    socket.setReadBufferSize(kLineLimit);
    socket.connectToServer(name);
    if (!socket.waitForConnected(1000)) return false;
    socket.write("front\n");
    if (!socket.waitForBytesWritten(1000)) return false;
    // The answer says the panel is in front; a panel that went away says nothing.
    const QDeadlineTimer deadline(2000);
    while (!socket.canReadLine()) {
        if (socket.bytesAvailable() >= kLineLimit || deadline.hasExpired() ||
            !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            return false;
    }
    return socket.readLine(kLineLimit + 1) == "ok\n";
}

}  // namespace

bool first_panel_here() {
    const platform::PrivatePlace place = platform::private_place();
    if (place.folder.empty()) {
        report_to_stderr("no private folder to find another panel of this folder in (" + place.problem +
                         "); starting without looking");
        return true;
    }
    const QString name = key();
    g_server = QString::fromStdString(place.server_prefix) + name;
    const bool server_is_file = g_server.startsWith(QString::fromStdString(place.folder));
    const QString lock = QDir(QString::fromStdString(place.folder)).filePath(name + QStringLiteral(".lock"));
    // Only a file of the user's is a lock; anything else there (a FIFO would block
    // the read) is no one's and goes.
    if (platform::found_at(lock.toStdString()) == platform::Found::other && !QFile::remove(lock)) {
        report_to_stderr(lock.toStdString() + " is not a lock file of this user's and cannot be removed; "
                         "starting without looking for another panel of this folder");
        g_server.clear();
        return true;
    }
    g_lock = std::make_unique<QLockFile>(lock);
    g_lock->setStaleLockTime(0);  // stale only when its process is gone, however old
    // The running panel answers within a moment; one that is still starting may take a few.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 5000) {
        if (g_lock->tryLock(0)) return true;
        if ((!server_is_file || platform::found_at(g_server.toStdString()) == platform::Found::own_socket) &&
            ask_to_come_forward(g_server))
            return false;
        QThread::msleep(100);
    }
    report_to_stderr("another panel holds this folder but does not answer; starting all the same");
    return true;
}

void serve_later_starts(QWidget& window) {
    if (g_server.isEmpty()) return;
    const QString name = g_server;
    auto* server = new QLocalServer(&window);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left behind by a panel that was killed: the lock says it is no one's.
    QLocalServer::removeServer(name);
    if (!server->listen(name)) {
        report_to_stderr("later starts in this folder cannot find this panel: " +
                         server->errorString().toStdString());
        return;
    }
    // A session that ends leaves neither the socket nor the lock behind.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, server, [server] {
        server->close();
        if (g_lock) g_lock->unlock();
    });
    QPointer<QWidget> panel(&window);
    QObject::connect(server, &QLocalServer::newConnection, server, [server, panel] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            // Qt reads no more than this ahead, so a client that never ends its line costs nothing.
            socket->setReadBufferSize(kLineLimit);
            const auto drop = [socket] {
                socket->abort();
                socket->deleteLater();
            };
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QTimer::singleShot(kSilenceMs, socket, drop);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, panel, drop] {
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() >= kLineLimit) drop();
                    return;
                }
                if (socket->readLine(kLineLimit + 1) != "front\n") return drop();
                if (panel) {
                    panel->setWindowState(panel->windowState() & ~Qt::WindowMinimized);
                    bring_on_screen(*panel);
                    panel->show();
                    panel->raise();
                    panel->activateWindow();
                }
                socket->write("ok\n");
                socket->disconnectFromServer();
            });
        }
    });
}

QString later_starts_server() { return g_server; }

}  // namespace vessik
