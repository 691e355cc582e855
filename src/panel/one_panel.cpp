#include "panel/one_panel.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <memory>

#include "failure/boundary.h"
#include "panel/placement.h"
#include "platform/come_forward.h"
#include "platform/private_place.h"

namespace vessik {
namespace {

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

}  // namespace

bool first_panel_here() {
    const platform::PrivatePlace place = platform::private_place();
    if (place.folder.empty()) {
        report_to_stderr(QCoreApplication::translate(
                             "Panel", "no private folder to find another panel of this folder in (%1); starting without looking")
                             .arg(QString::fromStdString(place.problem))
                             .toStdString());
        return true;
    }
    const QString name = key();
    g_server = QString::fromStdString(place.server_prefix) + name;
    const bool server_is_file = g_server.startsWith(QString::fromStdString(place.folder));
    const QString lock = QDir(QString::fromStdString(place.folder)).filePath(name + QStringLiteral(".lock"));
    // Only a file of the user's is a lock; anything else there (a FIFO would block
    // the read) is no one's and goes.
    if (platform::found_at(lock.toStdString()) == platform::Found::other && !QFile::remove(lock)) {
        report_to_stderr(QCoreApplication::translate("Start", "%1 is not a lock file of this user's and cannot be "
                                                              "removed; starting without looking for another panel "
                                                              "of this folder").arg(lock).toStdString());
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
        // A panel holds its lock open and locked (flock, or an open handle on Windows) as
        // long as it runs. A written lock no process holds was left by one that ended, though
        // its process number may since be another panel's: it goes at once, not after the wait.
        qint64 pid = 0;
        QString host, app;
        if (g_lock->getLockInfo(&pid, &host, &app) && g_lock->removeStaleLockFile() && g_lock->tryLock(0))
            return true;
        if ((!server_is_file || platform::found_at(g_server.toStdString()) == platform::Found::own_socket) &&
            platform::ask_to_come_forward(g_server.toStdString()))
            return false;
        QThread::msleep(100);
    }
    report_to_stderr(QCoreApplication::translate("Start", "another panel holds this folder but does not answer; "
                                                 "starting all the same").toStdString());
    return true;
}

void leave_this_folder() {
    g_lock.reset();  // unlocks, and takes the lock file away
    g_server.clear();
}

void serve_later_starts(QWidget& window) {
    if (g_server.isEmpty()) return;
    QPointer<QWidget> panel(&window);
    QObject* server = nullptr;
    try {
        server = platform::serve_come_forward(window, g_server.toStdString(), [panel] {
            if (!panel) return;
            panel->setWindowState(panel->windowState() & ~Qt::WindowMinimized);
            bring_on_screen(*panel);
            panel->show();
            panel->raise();
            panel->activateWindow();
        });
    } catch (const std::exception& e) {
        report_to_stderr(QCoreApplication::translate("Panel", "later starts in this folder cannot find this panel: %1")
                             .arg(QString::fromStdString(message_of(e)))
                             .toStdString());
        return;
    }
    // A session that ends leaves neither the socket nor the lock behind.
    // The event loop has ended by then: no later turn would delete it.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, server, [server] {
        delete server;
        if (g_lock) g_lock->unlock();
    });
}

QString later_starts_server() { return g_server; }

}  // namespace vessik
