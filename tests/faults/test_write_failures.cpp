// A rewrite onto a full disk or onto a list or folder that cannot be written:
// the panel reports one clear line, the list stays byte for byte, no temporary
// file is left, and the next action works once the disk is writable again.

#include <fcntl.h>
#include <linux/fs.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QMimeData>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <optional>

#include "list/listfile.h"
#include "panel_fixture.h"
#include "platform/drop_hook.h"

using fixture::StderrCapture;
using fixture::WorkDir;

namespace {

// Each row loads a panel, puts the same list into a separate folder, makes one kind of write fail
// there, and then drops or deletes a line. The obstacle is lifted before the error line, the
// list's bytes and the folder are checked, and a second drop must then succeed. Disk holds one
// obstacle at a time and remembers how to undo it. Several obstacles change the whole process (its
// file size limit, signal handling or effective user), so they must be gone before the next row
// runs.
enum class Trap { FullTmpfs, FileSizeLimit, ReadOnlyMount, ImmutableList, ImmutableFolder, ListMode, FolderMode };

// Pages of a list that fills most of the small tmpfs, so neither a longer nor a
// shorter copy of it fits beside it.
constexpr int kTmpfsKb = 64;
// The size at first mount and again after each lift, with ample room for the list and a second
// copy.
constexpr int kRoomyKb = 1024;
// The 40 paths make a list of about 41,700 bytes, which fits into 64 KB once but not twice. The
// letters repeat from i = 26 on, but the number at the end keeps the paths distinct.
QStringList big_paths() {
    QStringList out;
    for (int i = 0; i < 40; ++i) out << "/srv/" + QString(1000, QChar('a' + i % 26)) + "/f" + QString::number(i);
    return out;
}

// The expected text comes from strerror in this same process, so it follows the locale the panel
// runs under.
QString reason(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

bool set_flags(const QString& path, bool immutable, int* err = nullptr) {
    // Read-only is enough for the flag calls, and an immutable file would refuse to open for
    // writing when the flag is to be cleared.
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        // Only the immutable bit changes; the file's other attributes are written back as read.
        flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    // Copied before close, which may overwrite errno. The value means something only when an ioctl
    // failed.
    if (err) *err = errno;
    close(fd);
    return ok;
}

// The folder "disk" the list lives in while the trap is set: a small tmpfs when
// this process may mount one (root, as in CI), else a plain folder.
class Disk {
public:
    // The mount hides whatever the folder held, so the list has to be put there after
    // construction. mount_error_ counts only while mounted_ is false.
    explicit Disk(const QString& parent) : parent_(parent), path_(parent + "/disk") {
        QDir().mkpath(path_);
        const QByteArray options = "size=" + QByteArray::number(kRoomyKb) + "k";
        mounted_ = mount("vessik-test", QFile::encodeName(path_).constData(), "tmpfs", 0, options.constData()) == 0;
        mount_error_ = errno;
    }
    ~Disk() { unmount(); }
    const QString& path() const { return path_; }
    QString list() const { return path_ + "/default.xml"; }
    bool mounted() const { return mounted_; }
    QString why_not_mounted() const { return "cannot mount a tmpfs here (" + reason(mount_error_) + "); CI runs as root"; }

    // Returns an empty string when set, else why this trap is not possible here.
    QString set(Trap trap, qint64 list_size) {
        // Recorded before the attempt, so that lift also undoes a half-set trap, such as changed
        // modes followed by a refused seteuid.
        trap_ = trap;
        switch (trap) {
        case Trap::FullTmpfs:
            if (!mounted_) return why_not_mounted();
            // The list must already be there: it takes about 42 of the 64 KB and leaves too little
            // for a rewritten copy.
            return remount(0, kTmpfsKb) ? QString() : "cannot shrink the tmpfs: " + reason(errno);
        case Trap::FileSizeLimit: {
            signal(SIGXFSZ, SIG_IGN);  // a failed write, not a killed process
            getrlimit(RLIMIT_FSIZE, &saved_limit_);
            // Half the list's size, about 20,860 bytes, stops a copy with one entry more or less,
            // while a short error line still fits. Only the soft limit drops, so lift can raise it
            // again without privileges.
            const rlimit limit{rlim_t(list_size / 2), saved_limit_.rlim_max};
            return setrlimit(RLIMIT_FSIZE, &limit) == 0 ? QString() : "cannot set RLIMIT_FSIZE: " + reason(errno);
        }
        case Trap::ReadOnlyMount:
            if (!mounted_) return why_not_mounted();
            return remount(MS_RDONLY, kRoomyKb) ? QString() : "cannot remount read-only: " + reason(errno);
        case Trap::ImmutableList:
        case Trap::ImmutableFolder: {
            int err = 0;
            return set_flags(trap == Trap::ImmutableList ? list() : path_, true, &err)
                       ? QString()
                       : "cannot set the immutable attribute: " + reason(err);
        }
        case Trap::ListMode:
        case Trap::FolderMode: {
            const bool list_locked = trap == Trap::ListMode;
            // One thing is locked and the other left open: ListMode gives list 0444 and folder
            // 0777, FolderMode list 0666 and folder 0555. This comes before seteuid, since nobody
            // could not change the modes of root's files.
            chmod(QFile::encodeName(list()).constData(), list_locked ? 0444 : 0666);
            chmod(QFile::encodeName(path_).constData(), list_locked ? 0777 : 0555);
            // Root writes whatever the mode: act as nobody meanwhile (saved-set-user-ID keeps the way back).
            if (geteuid() == 0) {
                const passwd* nobody = getpwnam("nobody");
                if (!nobody || seteuid(nobody->pw_uid) != 0) return "cannot act as user nobody: " + reason(errno);
                as_nobody_ = true;
            }
            return QString();
        }
        }
        return "unknown trap";
    }

    // Does nothing without a trap, so the test can call it early and the destructor again later.
    void lift() {
        if (!trap_) return;
        switch (*trap_) {
        // Remounting without flags and with the default size restores both the room and write
        // access.
        case Trap::FullTmpfs: remount(0); break;
        case Trap::FileSizeLimit:
            setrlimit(RLIMIT_FSIZE, &saved_limit_);
            signal(SIGXFSZ, SIG_DFL);
            break;
        case Trap::ReadOnlyMount: remount(0); break;
        case Trap::ImmutableList: set_flags(list(), false); break;
        case Trap::ImmutableFolder: set_flags(path_, false); break;
        case Trap::ListMode:
        case Trap::FolderMode:
            // The user comes back first, because the chmod calls below need the owner or root.
            // Going on as nobody would spoil the later rows, hence the abort.
            if (as_nobody_ && seteuid(0) != 0) qFatal("cannot return to root");
            as_nobody_ = false;
            chmod(QFile::encodeName(path_).constData(), 0755);
            chmod(QFile::encodeName(list()).constData(), 0644);
            break;
        }
        trap_.reset();
    }

    void unmount() {
        lift();
        // The process must leave the folder before it is unmounted; MNT_DETACH also copes with
        // files something still holds open.
        QDir::setCurrent(parent_);
        if (mounted_) umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
        mounted_ = false;
    }

private:
    bool remount(unsigned long flags, int kb = kRoomyKb) {
        const QByteArray options = "size=" + QByteArray::number(kb) + "k";
        return mount("vessik-test", QFile::encodeName(path_).constData(), "tmpfs", MS_REMOUNT | flags,
                     options.constData()) == 0;
    }

    QString parent_, path_;
    bool mounted_ = false;
    int mount_error_ = 0;
    std::optional<Trap> trap_;
    rlimit saved_limit_{};
    bool as_nobody_ = false;
};

// What the folder holds besides the list's lock file, which stays once a rewrite could make it.
QStringList folder(const QString& path) {
    QStringList out = QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // Removes nothing if the lock file could not be made, as in a folder that refuses new files.
    out.removeOne(".default.xml.vessik.lock");
    return out;
}

// sendEvent delivers each event before it returns, so mime outlives both although the events only
// point to it.
void drop(QWidget* window, const QString& path) {
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(100, 300), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    QDropEvent event(QPointF(100, 300), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &event);
}

}  // namespace

// Lets QTest store a Trap in a data column and fetch it back.
Q_DECLARE_METATYPE(Trap)

class TestWriteFailures : public QObject {
    Q_OBJECT
private slots:
    void failed_rewrite_changes_nothing_data() {
        QTest::addColumn<Trap>("trap");
        QTest::addColumn<bool>("add");  // a drop, else a middle press that deletes
        QTest::addColumn<QString>("reason");
        const struct {
            const char* name;
            Trap trap;
            int err;
        } traps[] = {
            {"full tmpfs", Trap::FullTmpfs, ENOSPC},
            {"file size limit", Trap::FileSizeLimit, EFBIG},
            {"read-only mount", Trap::ReadOnlyMount, EROFS},
            {"immutable list", Trap::ImmutableList, EPERM},
            {"immutable folder", Trap::ImmutableFolder, EPERM},
            {"read-only list", Trap::ListMode, EACCES},
            {"read-only folder", Trap::FolderMode, EACCES},
        };
        // Seven traps with two actions each make 14 rows.
        for (const auto& t : traps) {
            QTest::addRow("%s, drop", t.name) << t.trap << true << reason(t.err);
            QTest::addRow("%s, delete", t.name) << t.trap << false << reason(t.err);
        }
    }
    void failed_rewrite_changes_nothing() {
        QFETCH(Trap, trap);
        QFETCH(bool, add);
        // From here on this local hides the function reason().
        QFETCH(QString, reason);
        WorkDir wd;
        const QStringList paths = big_paths();
        const QByteArray list = fixture::list_of(paths);
        wd.start(list);
        vessik::platform::install_drop_hook(*wd.window, vessik::check_addable, vessik::dragged_files);

        // Declared after wd, so it is destroyed first: the trap is lifted and the mount gone
        // before the temporary directory is removed.
        Disk disk(wd.cwd.dir.path());
        fixture::put(disk.list(), list);
        // The panel has read its list from the outer directory; from now on the relative name
        // default.xml means the copy on the disk.
        QVERIFY(QDir::setCurrent(disk.path()));
        const QString why_not = disk.set(trap, list.size());
        if (!why_not.isEmpty()) QSKIP(qPrintable(why_not));

        QByteArray err;
        {
            StderrCapture capture;
            // The drop would make 41 entries and the middle click 39, so both a longer and a
            // shorter rewrite are tried.
            if (add)
                drop(wd.window.get(), "/srv/new.txt");
            else
                QTest::mouseClick(fixture::labels()[0], Qt::MiddleButton);
            err = capture.text();
        }
        disk.lift();
        qInfo("%s", err.trimmed().constData());
        // One newline, and that at the end, means exactly one line.
        QVERIFY2(err.startsWith("Vessik: ") && err.count('\n') == 1 && err.endsWith('\n'), err.constData());
        QVERIFY2(err.contains("default.xml") && err.contains(reason.toLocal8Bit()), err.constData());
        QCOMPARE(fixture::slurp("default.xml"), list);
        QCOMPARE(folder(disk.path()), QStringList{"default.xml"});

        // The panel goes on: the next drop is shown and saved.
        {
            StderrCapture capture;
            drop(wd.window.get(), "/srv/later.txt");
            QCOMPARE(capture.text(), QByteArray());
        }
        QVERIFY(wd.window->isVisible());
        QCOMPARE(fixture::texts().last(), QString("later.txt"));
        // All 40 old paths plus the new one: a refused "/srv/new.txt" must not slip in with this
        // save, nor may the line whose deletion failed be missing.
        QCOMPARE(fixture::slurp("default.xml"), fixture::list_of(paths + QStringList{"/srv/later.txt"}));
        QCOMPARE(folder(disk.path()), QStringList{"default.xml"});
    }
};

QTEST_MAIN(TestWriteFailures)
#include "test_write_failures.moc"
