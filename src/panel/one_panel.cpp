#include "panel/one_panel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <memory>

#include "failure/boundary.h"
#include "panel/placement.h"

namespace vessik {
namespace {

// Named by the user and the real directory, so a folder reached through a link
// is the same folder, and two users' panels never meet.
QString key() {
    const QString dir = QDir::current().canonicalPath();
    const QString user = qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME"));
    const QByteArray digest = QCryptographicHash::hash((user + u'\n' + dir).toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("vessik-") + QString::fromLatin1(digest.toHex().left(24));
}

// Held for the whole run by the panel of the directory: the system lets go of it
// when the process ends, however it ends.
std::unique_ptr<QLockFile> g_lock;

bool ask_to_come_forward(const QString& name) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(1000)) return false;
    socket.write("front\n");
    if (!socket.waitForBytesWritten(1000)) return false;
    // The answer says the panel is in front; a panel that went away says nothing.
    return socket.waitForReadyRead(2000) && socket.readAll().startsWith("ok");
}

}  // namespace

bool first_panel_here() {
    const QString name = key();
    g_lock = std::make_unique<QLockFile>(QDir(QDir::tempPath()).filePath(name + QStringLiteral(".lock")));
    g_lock->setStaleLockTime(0);  // stale only when its process is gone, however old
    // The running panel answers within a moment; one that is still starting may take a few.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 5000) {
        if (g_lock->tryLock(0)) return true;
        if (ask_to_come_forward(name)) return false;
        QThread::msleep(100);
    }
    report_to_stderr("another panel holds this folder but does not answer; starting all the same");
    return true;
}

void serve_later_starts(QWidget& window) {
    const QString name = key();
    auto* server = new QLocalServer(&window);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left behind by a panel that was killed: the lock says it is no one's.
    QLocalServer::removeServer(name);
    if (!server->listen(name)) {
        report_to_stderr("later starts in this folder cannot find this panel: " +
                         server->errorString().toStdString());
        return;
    }
    QPointer<QWidget> panel(&window);
    QObject::connect(server, &QLocalServer::newConnection, server, [server, panel] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, panel] {
                if (!socket->canReadLine()) return;
                socket->readAll();
                if (panel) {
                    panel->setWindowState(panel->windowState() & ~Qt::WindowMinimized);
                    bring_on_screen(*panel);
                    panel->show();
                    panel->raise();
                    panel->activateWindow();
                }
                socket->write("ok\n");
                socket->flush();
            });
        }
    });
}

}  // namespace vessik
