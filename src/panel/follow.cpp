#include "panel/follow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "failure/boundary.h"
#include "list/listfile.h"
#include "panel/line_actions.h"
#include "panel/notice.h"
#include "panel/shown.h"

namespace vessik {
namespace {

// Looks at the list when the system says it or its folder changed, so an idle
// panel never wakes. A rename over the list replaces the file the watch was on,
// so the file is watched afresh after every change.
class Follower : public QObject {
public:
    explicit Follower(QObject* parent) : QObject(parent) {
        setObjectName(QStringLiteral("vessik-follow"));
        // A save is a burst of changes (an editor's writes, a rewrite's new file
        // and rename): one look once it has passed.
        settle_.setSingleShot(true);
        settle_.setInterval(kSettleMs);
        again_.setSingleShot(true);
        again_.setInterval(kFollowMs);
        slow_.setSingleShot(true);
        slow_.setInterval(kSlowFollowMs);
        for (QTimer* t : {&settle_, &again_, &slow_}) connect(t, &QTimer::timeout, this, &Follower::look);
        connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &Follower::changed);
        connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &Follower::changed);
        // The list may have changed between its first read and now.
        look();
    }
    // A version that did not read gets one more look, in case it was being written.
    void look_again_later() { again_.start(); }

private:
    static constexpr int kSettleMs = 40;

    void changed() {
        if (!settle_.isActive()) settle_.start();
    }
    void look() {
        watch();
        guarded(follow_the_file);
    }
    void watch() {
        const QString file = QDir::current().absoluteFilePath(QString::fromUtf8(list::kFileName));
        QStringList folders{QFileInfo(file).absolutePath()};
        // A list linked from another folder is replaced there.
        const QString real = QFileInfo(file).canonicalFilePath();
        if (!real.isEmpty() && QFileInfo(real).absolutePath() != folders[0]) folders << QFileInfo(real).absolutePath();
        for (const QString& f : watcher_.directories())
            if (!folders.contains(f)) watcher_.removePath(f);
        bool watched = true;
        for (const QString& f : folders)
            if (!watcher_.directories().contains(f)) watched = watcher_.addPath(f) && watched;
        if (watcher_.files().contains(file)) watcher_.removePath(file);
        if (!watcher_.addPath(file) && QFileInfo::exists(file)) watched = false;
        // No notifications to be had (a file system without them): a slow look,
        // quietly, rather than none.
        if (!watched && !slow_.isActive()) slow_.start();
    }

    QFileSystemWatcher watcher_;
    QTimer settle_, again_, slow_;
};
QPointer<Follower> g_follower;

}  // namespace

void start_following() {
    if (panel() && !g_follower) g_follower = new Follower(panel());
}

void follow_the_file() {
    const list::Stamp now = list::stamp_of(list::kFileName);
    if (now == shown_file().stamp) return;
    try {
        keeping_focus([] { show(list::read_list(list::kFileName)); });
        shown_file().failed_once.reset();
        if (!shown_file().invalid.empty()) {
            shown_file().invalid.clear();
            if (panel()) show_notice(*panel(), {}, Notice::lasting);
        }
    } catch (const std::exception& e) {
        // An editor writing in place leaves the list empty or half written for a
        // moment: a version that does not read is believed only on the next look.
        if (shown_file().failed_once != now) {
            shown_file().failed_once = now;
            if (g_follower) g_follower->look_again_later();
            return;
        }
        // Read again only once it changes again.
        shown_file().stamp = now;
        const std::string why = QCoreApplication::translate("Panel", "%1; the panel keeps the lines it last read")
                                    .arg(QString::fromStdString(message_of(e))).toStdString();
        if (why != shown_file().invalid) {
            shown_file().invalid = why;
            // Shown once, as the lasting notice: a brief copy would outstay the fault.
            report_to_stderr(why);
            if (panel()) show_notice(*panel(), QString::fromStdString(why), Notice::lasting);
        }
    }
}

}  // namespace vessik
