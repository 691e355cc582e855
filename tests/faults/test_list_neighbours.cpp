// A list in a folder shared with others: a script that holds the lock while it
// writes the list, a member of the list's group changing it too, and what others
// may leave at the list's names (FIFOs, folders, devices, links of their own).
// Each is waited for, served or refused with its reason, and never hangs: the
// cases that could block run in a child process that is killed after a while.

#include <poll.h>
#include <cerrno>
#include <cstring>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <thread>

#include "worded.h"
#include "list/listfile.h"
#include "panel_fixture.h"

using vessik::list::Entry;
using Entries = std::vector<Entry>;
using Setup = std::function<void()>;
Q_DECLARE_METATYPE(Setup)

namespace {

const QString kLock = ".default.xml.vessik.lock";
constexpr int kWatchdogMs = 20000;

void make_fifo(const char* name) {
    if (mkfifo(name, 0600) != 0) qFatal("mkfifo %s failed", name);
}

// What the action did in a child process: "ok" or the failure; "hung" when it
// did not end within the watchdog.
QString in_child(const std::function<void()>& action) {
    int fds[2];
    if (pipe(fds) != 0) qFatal("pipe failed");
    const pid_t pid = fork();
    if (pid < 0) qFatal("fork failed");
    if (pid == 0) {
        close(fds[0]);
        std::string outcome = "ok";
        try {
            action();
        } catch (const std::exception& e) {
            outcome = worded(e).toStdString();
        }
        [[maybe_unused]] const ssize_t n = write(fds[1], outcome.data(), outcome.size());
        _exit(0);
    }
    close(fds[1]);
    QByteArray report;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWatchdogMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fds[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            close(fds[0]);
            return "hung";
        }
        char buf[4096];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        report.append(buf, static_cast<int>(n));
    }
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return QString::fromUtf8(report);
}

// Whether a writer is blocked waiting for the flock on `file` (/proc/locks marks it "->").
bool someone_waits_for(const QString& file) {
    struct stat st {};
    if (stat(QFile::encodeName(file).constData(), &st) != 0) return false;
    std::ifstream locks("/proc/locks");
    const std::string inode = ":" + std::to_string(st.st_ino);
    for (std::string line; std::getline(locks, line);) {
        std::istringstream words(line);
        std::string word;
        bool blocked = false;
        while (words >> word) {
            if (word == "->") blocked = true;
            if (blocked && word.size() > inode.size() && word.compare(word.size() - inode.size(), inode.size(), inode) == 0)
                return true;
        }
    }
    return false;
}

QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return "timed out";
    }
    const QString out = QString::fromLocal8Bit(p.readAll()).trimmed();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? QString() : out.isEmpty() ? "failed" : out;
}

// A user made for the test, in a group of its own, gone again with the test.
class SecondUser {
public:
    SecondUser() : name_(QString("vessik-t%1").arg(getpid())) {
        if (geteuid() != 0) {
            why_not_ = "making a second user needs root (CI runs as root)";
            return;
        }
        for (const char* tool : {"useradd", "userdel", "runuser"})
            if (QStandardPaths::findExecutable(tool).isEmpty() &&
                QStandardPaths::findExecutable(tool, {"/usr/sbin", "/sbin"}).isEmpty()) {
                why_not_ = QString("no %1 here").arg(tool);
                return;
            }
        const QString failed = run(tool("useradd"), {"--no-create-home", "--user-group", "--shell", "/bin/sh", name_});
        if (!failed.isEmpty()) {
            why_not_ = "useradd failed: " + failed;
            return;
        }
        made_ = true;
        const QString id = run_out("id", {"-g", name_});
        gid_ = id.toUInt();
        uid_ = run_out("id", {"-u", name_}).toUInt();
    }
    ~SecondUser() {
        if (made_) run(tool("userdel"), {name_});
    }
    SecondUser(const SecondUser&) = delete;
    SecondUser& operator=(const SecondUser&) = delete;
    QString why_not() const { return why_not_; }
    gid_t group() const { return gid_; }
    uid_t user() const { return uid_; }
    // Runs the program as this user: empty when it succeeded, else what it said.
    QString as_user(const QString& program, const QStringList& args) const {
        return run(tool("runuser"), QStringList{"-u", name_, "--", program} + args);
    }

private:
    static QString tool(const char* name) {
        const QString found = QStandardPaths::findExecutable(name);
        return found.isEmpty() ? QStandardPaths::findExecutable(name, {"/usr/sbin", "/sbin"}) : found;
    }
    static QString run_out(const QString& program, const QStringList& args) {
        QProcess p;
        p.start(program, args);
        p.waitForFinished(60000);
        return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    }
    QString name_;
    QString why_not_;
    bool made_ = false;
    gid_t gid_ = 0;
    uid_t uid_ = 0;
};

// A folder above the working directory that other users cannot pass through, or empty.
QString closed_to_others() {
    for (QDir up = QDir::current(); up.cdUp() && !up.isRoot();) {
        struct stat st {};
        const QByteArray dir = QFile::encodeName(up.absolutePath());
        if (stat(dir.constData(), &st) == 0 && (st.st_mode & 0001) == 0) return up.absolutePath();
    }
    return {};
}

Entries entries_of(const QStringList& paths) {
    Entries out;
    for (const QString& p : paths) out.push_back({std::to_string(out.size() + 1), p.toStdString()});
    return out;
}

}  // namespace

class TestListNeighbours : public QObject {
    Q_OBJECT
    std::unique_ptr<fixture::TempCwd> cwd_;

private slots:
    void init() { cwd_ = std::make_unique<fixture::TempCwd>(); }
    void cleanup() { cwd_.reset(); }

    // A script holding the lock while it writes the list in place: a change waits
    // for it and then keeps the script's entry. Read before the lock is taken, the
    // list would be half written.
    void change_waits_for_a_script_holding_the_lock() {
        if (QStandardPaths::findExecutable("flock").isEmpty()) QSKIP("no flock(1) here (util-linux)");
        fixture::put("default.xml", fixture::list_of({"/a"}));
        // Half the list, then "half" is there; the rest once "go" is.
        const QString script =
            "flock \"$1\" sh -c ': > default.xml; printf \"$1\" >> default.xml; : > half;"
            " while [ ! -e go ]; do sleep 0.01; done; printf \"$2\" >> default.xml' sh \"$2\" \"$3\"";
        const QByteArray whole = fixture::list_of({"/a", "/script"});
        const int cut = whole.indexOf("/script");
        QProcess writer;
        writer.setProcessChannelMode(QProcess::ForwardedChannels);
        writer.start("sh", {"-c", script, "sh", kLock, QString::fromUtf8(whole.left(cut)).replace("\n", "\\n"),
                            QString::fromUtf8(whole.mid(cut)).replace("\n", "\\n").replace("\t", "\\t")});
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists("half"), 20000);

        auto change = std::async(std::launch::async, [] {
            try {
                vessik::list::add_paths({"/panel"});
            } catch (const std::exception& e) {
                return worded(e);
            }
            return QString();
        });
        // Until the change waits for the lock, or has already given up.
        QTRY_VERIFY_WITH_TIMEOUT(change.wait_for(std::chrono::seconds(0)) == std::future_status::ready ||
                                     someone_waits_for(kLock),
                                 20000);
        fixture::put("go", "");
        const QString error = change.get();
        QVERIFY(writer.waitForFinished(20000));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(vessik::list::read_entries(), entries_of({"/a", "/script", "/panel"}));
    }

    // The lock file made by one user of a shared list serves a member of the
    // list's group too: another user made for the test changes the list after the
    // owner did.
    void group_member_takes_the_lock() {
        const SecondUser member;
        if (!member.why_not().isEmpty()) QSKIP(qPrintable("no second user: " + member.why_not()));
        // A folder and list the group shares, as a group's project folder would be.
        QVERIFY(chown(".", 0, member.group()) == 0 && chmod(".", 02775) == 0);
        // The user must reach the folder: the temporary folder's parents may be private.
        for (QDir up = QDir::current(); up.cdUp() && !up.isRoot();) {
            struct stat st {};
            const QByteArray dir = QFile::encodeName(up.absolutePath());
            if (stat(dir.constData(), &st) == 0 && (st.st_mode & 0001) == 0)
                QSKIP(qPrintable("the second user cannot reach " + up.absolutePath()));
        }
        fixture::put("default.xml", fixture::list_of({"/a"}));
        QVERIFY(chown("default.xml", 0, member.group()) == 0 && chmod("default.xml", 0664) == 0);

        vessik::list::add_paths({"/owner"});
        QVERIFY(QFile::exists(kLock));
        const QString failed =
            member.as_user(VESSIK_LIST_WRITER, {"add", QDir::current().absoluteFilePath("default.xml"), "/member", "1", "1"});
        QVERIFY2(failed.isEmpty(), qPrintable("the group member could not change the list: " + failed));
        QCOMPARE(vessik::list::read_entries(), entries_of({"/a", "/owner", "/member/0/0"}));
    }

    // What stands at the list's or the lock's name is read or locked only when it is
    // a regular file: a FIFO would hold the panel until someone opened it, a device
    // would be read without end, a folder is no list.
    void only_regular_files_data() {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QString>("action");  // read or add
        QTest::addColumn<QString>("failure");

        const Setup list = [] { fixture::put("default.xml", fixture::list_of({"/a"})); };
        QTest::newRow("FIFO at the list, read") << Setup([] { make_fifo("default.xml"); }) << "read"
                                                << "cannot read default.xml: it is a FIFO, not a regular file";
        QTest::newRow("FIFO at the list, change") << Setup([] { make_fifo("default.xml"); }) << "add"
                                                  << "cannot read default.xml: it is a FIFO, not a regular file";
        QTest::newRow("FIFO at the lock") << Setup([list] {
            list();
            make_fifo(".default.xml.vessik.lock");
        }) << "add" << "cannot lock default.xml: .default.xml.vessik.lock is a FIFO, not a regular file";
        QTest::newRow("folder at the list") << Setup([] { QDir().mkdir("default.xml"); }) << "read"
                                            << "cannot read default.xml: it is a folder, not a regular file";
        QTest::newRow("folder at the lock") << Setup([list] {
            list();
            QDir().mkdir(".default.xml.vessik.lock");
        }) << "add" << "cannot lock default.xml: .default.xml.vessik.lock is a folder, not a regular file";
        // Dangling, as another member of the folder may leave it: followed, it would be made
        // again and again, or make a file where the link points.
        QTest::newRow("link at the lock") << Setup([list] {
            list();
            QFile::link("nowhere", ".default.xml.vessik.lock");
        }) << "add" << "cannot lock default.xml (.default.xml.vessik.lock): " + QString(strerror(ELOOP));
        QTest::newRow("link to a device") << Setup([] { QFile::link("/dev/zero", "default.xml"); }) << "read"
                                          << "cannot read default.xml: it is a device, not a regular file";
    }
    void only_regular_files() {
        QFETCH(Setup, setup);
        QFETCH(QString, action);
        QFETCH(QString, failure);
        setup();
        const QString outcome = in_child([&] {
            if (action == "read")
                vessik::list::read_entries();
            else
                vessik::list::add_paths({"/x"});
        });
        QVERIFY2(outcome != "hung", "blocked on what stands at the list's name");
        QCOMPARE(outcome, failure);
    }

    // A link at the list's name is followed only when it is the user's own or
    // root's: a member of a shared folder must not point the owner's panel at the
    // owner's other files.
    void foreign_link_refused_data() {
        QTest::addColumn<QString>("action");
        QTest::newRow("read") << "read";
        QTest::newRow("change") << "add";
    }
    void foreign_link_refused() {
        QFETCH(QString, action);
        if (geteuid() != 0) QSKIP("giving a link to another user needs root (CI runs as root)");
        // Another of the user's files, which is not a list.
        const QByteArray other = "<xbel version=\"1.0\"/>\n";
        fixture::put("other.xbel", other);
        QVERIFY(QFile::link("other.xbel", "default.xml"));
        QVERIFY(lchown("default.xml", 4242, 4242) == 0);
        const QString outcome = in_child([&] {
            if (action == "read")
                vessik::list::read_entries();
            else
                vessik::list::add_paths({"/x"});
        });
        QCOMPARE(outcome, QString("cannot read default.xml: it is a symbolic link of another user (user id 4242); "
                                  "only links of your own or of root are followed"));
        QCOMPARE(fixture::slurp("other.xbel"), other);
        QVERIFY(!QFile::exists(kLock));

        // The same link, the user's own: followed.
        QVERIFY(lchown("default.xml", geteuid(), getegid()) == 0);
        fixture::put("other.xbel", fixture::list_of({"/a"}));
        QCOMPARE(in_child([] { vessik::list::add_paths({"/x"}); }), QString("ok"));
        QCOMPARE(vessik::list::read_entries(), entries_of({"/a", "/x"}));
    }

    // Every link on the way to the list is held to that rule, not just default.xml: the
    // user's own link into a group's shared folder, where another member puts a link
    // of their own to another of the user's files (or folders) in the list's place.
    void foreign_link_on_the_way_refused_data() {
        QTest::addColumn<QString>("replaced");  // what the member puts a link in place of
        QTest::addColumn<QString>("aim");       // and where it points
        QTest::newRow("the shared list") << "shared/list.xml" << "private/list.xml";
        QTest::newRow("a shared folder") << "shared/sub" << "private";
    }
    void foreign_link_on_the_way_refused() {
        QFETCH(QString, replaced);
        QFETCH(QString, aim);
        const SecondUser member;
        if (!member.why_not().isEmpty()) QSKIP(qPrintable("no second user: " + member.why_not()));
        if (!closed_to_others().isEmpty()) QSKIP(qPrintable("the second user cannot reach " + closed_to_others()));
        const QDir here = QDir::current();
        QVERIFY(chmod(".", 0755) == 0);
        QVERIFY(here.mkpath("shared/real") && here.mkpath("private"));
        QVERIFY(chown("shared", 0, member.group()) == 0 && chmod("shared", 02775) == 0);
        // The user's other file, no list, where the member's link would lead.
        const QByteArray other = "<xbel version=\"1.0\"/>\n";
        fixture::put("private/list.xml", other);
        fixture::put("shared/real/list.xml", fixture::list_of({"/a"}));
        QVERIFY(QFile::link(here.absoluteFilePath("shared/real"), "shared/sub"));
        QVERIFY(QFile::link("real/list.xml", "shared/list.xml"));
        QVERIFY(QFile::link("shared/" + QString(replaced == "shared/sub" ? "sub/list.xml" : "list.xml"), "default.xml"));
        QCOMPARE(vessik::list::read_entries(), entries_of({"/a"}));

        const QString failed = member.as_user("sh", {"-c", "rm \"$1\" && ln -s \"$2\" \"$1\"", "sh",
                                                     here.absoluteFilePath(replaced), here.absoluteFilePath(aim)});
        QVERIFY2(failed.isEmpty(), qPrintable("the member could not put a link in: " + failed));
        const QString refusal = QString("cannot read default.xml: %1, on the way to it, is a symbolic link of another "
                                        "user (user id %2); only links of your own or of root are followed")
                                    .arg(replaced)
                                    .arg(member.user());
        QCOMPARE(in_child([] { vessik::list::read_entries(); }), refusal);
        QCOMPARE(in_child([] { vessik::list::add_paths({"/x"}); }), refusal);
        QCOMPARE(fixture::slurp("private/list.xml"), other);
        QVERIFY(!QFile::exists("private/" + kLock));
    }

    // A link made by root is followed for a user who is not root, as their own is;
    // another user's is not. Run as a second user: root's own links are its own.
    void root_links_followed_for_a_user_data() {
        QTest::addColumn<uid_t>("owner");  // of the link, 0 for root; or another user's
        QTest::addColumn<bool>("followed");
        QTest::newRow("root's link") << uid_t(0) << true;
        QTest::newRow("a third user's link") << uid_t(4242) << false;
    }
    void root_links_followed_for_a_user() {
        QFETCH(uid_t, owner);
        QFETCH(bool, followed);
        const SecondUser user;
        if (!user.why_not().isEmpty()) QSKIP(qPrintable("no second user: " + user.why_not()));
        if (!closed_to_others().isEmpty()) QSKIP(qPrintable("the second user cannot reach " + closed_to_others()));
        QVERIFY(chmod(".", 0755) == 0 && QDir().mkdir("home"));
        fixture::put("home/list.xml", fixture::list_of({"/a"}));
        QVERIFY(QFile::link("list.xml", "home/default.xml"));
        QVERIFY(lchown("home/default.xml", owner, owner) == 0);
        for (const char* name : {"home", "home/list.xml"}) QVERIFY(chown(name, user.user(), user.group()) == 0);
        const QString list = QDir::current().absoluteFilePath("home/default.xml");
        const QString failed = user.as_user(VESSIK_LIST_WRITER, {"add", list, "/user", "1", "1"});
        if (followed) {
            QVERIFY2(failed.isEmpty(), qPrintable("root's link was not followed: " + failed));
            QCOMPARE(vessik::list::read_entries("home/list.xml"), entries_of({"/a", "/user/0/0"}));
        } else {
            QCOMPARE(failed, "list_writer add: cannot read " + list +
                                 ": it is a symbolic link of another user (user id 4242); only links of your own or "
                                 "of root are followed");
            QCOMPARE(vessik::list::read_entries("home/list.xml"), entries_of({"/a"}));
        }
    }
};

QTEST_GUILESS_MAIN(TestListNeighbours)
#include "test_list_neighbours.moc"
