#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>
#include <QtTest>

#include <cstring>
#include <memory>
#include <string>
#include <future>

#include "panel/failure_text.h"
#include "panel/one_panel.h"
#include "platform/come_forward.h"
#include "platform/private_place.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

using vessik::platform::Found;
using vessik::platform::found_at;
using vessik::platform::PrivatePlace;

class TestOnePanel : public QObject {
    Q_OBJECT

private slots:
    // The reasons a place is refused, worded as the panel words them.
    void initTestCase() { vessik::install_failure_words(); }
#ifndef _WIN32
    void place_data();
    void place();
    void found_data();
    void found();
#endif
    void placeFromTheEnvironment();
    void clients_data();
    void clients();
    void asking_data();
    void asking();
#ifndef _WIN32
    void leftover_socket_replaced();
    void hang_up_costs_nothing();
#endif

private:
    // This process the first panel of folder, its private place a fresh run folder.
    void first_panel_in(const QTemporaryDir& folder);
    // Kept until the next row's lock takes the place of this row's, so it is let go where it is.
    std::unique_ptr<QTemporaryDir> lastRun_;
};

void TestOnePanel::first_panel_in(const QTemporaryDir& folder) {
    auto run = std::make_unique<QTemporaryDir>();
    QVERIFY(run->isValid() && folder.isValid());
    QVERIFY(QFile::setPermissions(run->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", run->path().toLocal8Bit());
    const QString was = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder.path()));
    const bool first = vessik::first_panel_here();
    QDir::setCurrent(was);
    lastRun_ = std::move(run);
    QVERIFY(first);
}

#ifndef _WIN32

namespace {

// The result is a temporary, so str(x).c_str() is good only within the expression that makes it. A
// pointer that must last longer needs a named string, as run_path in place().
std::string str(const QString& s) { return s.toStdString(); }

// A user id no one here has; the root-only rows give files to it.
constexpr uid_t kOther = 61234;

}  // namespace

// Each row readies a temporary folder t: t/run is XDG_RUNTIME_DIR's candidate,
// t/tmp the temporary folder, t/tmp/vessik-<uid> the fallback.
void TestOnePanel::place_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("where");    // "run", "cache", "fallback" or "" (refused)
    QTest::addColumn<QString>("problem");  // part of the reason when refused
    QTest::addColumn<bool>("rootOnly");

    QTest::newRow("the runtime folder, the user's 0700") << "run 700" << "run" << "" << false;
    QTest::newRow("no runtime folder: the fallback is made") << "unset" << "fallback" << "" << false;
    QTest::newRow("a relative runtime folder") << "relative" << "fallback" << "" << false;
    QTest::newRow("a runtime folder open to others") << "run 755" << "fallback" << "" << false;
    QTest::newRow("a runtime folder that is a link") << "run link" << "fallback" << "" << false;
    QTest::newRow("a runtime folder that does not exist") << "run missing" << "fallback" << "" << false;
    QTest::newRow("the fallback, made 0700 whatever the umask") << "umask" << "fallback" << "" << false;
    QTest::newRow("the fallback already there, the user's 0700") << "fallback 700" << "fallback" << "" << false;
    QTest::newRow("a fallback open to others") << "fallback 777" << "" << "has mode 0777, not 0700" << false;
    QTest::newRow("a fallback open to its group") << "fallback 750" << "" << "has mode 0750, not 0700" << false;
    QTest::newRow("a fallback its group may change") << "fallback 770" << "" << "has mode 0770, not 0700" << false;
    QTest::newRow("a runtime folder open to its group") << "run 750" << "fallback" << "" << false;
    QTest::newRow("a fallback that is a link to a folder of the user's")
        << "fallback link" << "" << "is a symbolic link" << false;
    QTest::newRow("a file at the fallback's name") << "fallback file" << "" << "is not a folder" << false;
    QTest::newRow("no temporary folder") << "no tmp" << "" << "cannot make" << false;
    QTest::newRow("a runtime folder of another user's") << "run other" << "fallback" << "" << true;
    QTest::newRow("a fallback of another user's") << "fallback other" << "" << "belongs to another user" << true;
    QTest::newRow("no runtime folder: vessik in the cache folder, both made") << "cache" << "cache" << "" << false;
    QTest::newRow("the cache's folder already there, the user's 0700") << "cache 700" << "cache" << "" << false;
    QTest::newRow("a cache folder open to others") << "cache 777" << "fallback" << "" << false;
    QTest::newRow("a cache folder that is a link") << "cache link" << "fallback" << "" << false;
    QTest::newRow("another user's fallback in the temporary folder: the cache's")
        << "cache fallback other" << "cache" << "" << true;
}

void TestOnePanel::place() {
    QFETCH(QString, setup);
    QFETCH(QString, where);
    QFETCH(QString, problem);
    QFETCH(bool, rootOnly);
    if (rootOnly && getuid() != 0) QSKIP("giving a folder to another user needs root");

    QTemporaryDir t;
    QVERIFY(t.isValid());
    const QString run = t.filePath("run"), tmp = t.filePath("tmp");
    const QString fallback = tmp + "/vessik-" + QString::number(getuid());
    if (setup != "no tmp") QVERIFY(QDir().mkdir(tmp));
    const QString cache = t.filePath("home/.cache");
    const std::string cache_arg = setup.startsWith("cache") ? str(cache) : std::string();
    if (setup.startsWith("cache")) QVERIFY(QDir().mkdir(t.filePath("home")));
    if (setup == "cache 700" || setup == "cache 777") {
        QVERIFY(QDir().mkdir(cache));
        QVERIFY(chmod(str(cache).c_str(), setup == "cache 777" ? 0777 : 0700) == 0);
        if (setup == "cache 700") QVERIFY(QDir().mkdir(cache + "/vessik"));
        if (setup == "cache 700") QVERIFY(chmod(str(cache + "/vessik").c_str(), 0700) == 0);
    } else if (setup == "cache link") {
        QVERIFY(QDir().mkdir(t.filePath("real")));
        QVERIFY(chmod(str(t.filePath("real")).c_str(), 0700) == 0);
        QVERIFY(QFile::link(t.filePath("real"), cache));
    } else if (setup == "cache fallback other") {
        QVERIFY(QDir().mkdir(fallback));
        QVERIFY(chmod(str(fallback).c_str(), 0700) == 0);
        QVERIFY(chown(str(fallback).c_str(), kOther, kOther) == 0);
    }
    const char* runtime = nullptr;
    const std::string run_path = str(run);
    mode_t umask_was = 0;
    if (setup.startsWith("run ")) {
        runtime = run_path.c_str();
        if (setup == "run link") {
            QVERIFY(QDir().mkdir(t.filePath("real")));
            QVERIFY(chmod(str(t.filePath("real")).c_str(), 0700) == 0);
            QVERIFY(QFile::link(t.filePath("real"), run));
        } else if (setup != "run missing") {
            QVERIFY(QDir().mkdir(run));
            QVERIFY(chmod(run_path.c_str(), setup == "run 755" ? 0755 : setup == "run 750" ? 0750 : 0700) == 0);
            if (setup == "run other") QVERIFY(chown(run_path.c_str(), kOther, kOther) == 0);
        }
    } else if (setup == "relative") {
        runtime = "run";
    } else if (setup == "umask") {
        umask_was = umask(0277);
    } else if (setup == "fallback link") {
        QVERIFY(QDir().mkdir(t.filePath("real")));
        QVERIFY(chmod(str(t.filePath("real")).c_str(), 0700) == 0);
        QVERIFY(QFile::link(t.filePath("real"), fallback));
    } else if (setup == "fallback file") {
        QFile file(fallback);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (setup.startsWith("fallback ")) {
        QVERIFY(QDir().mkdir(fallback));
        const mode_t mode = setup == "fallback other" ? 0700 : mode_t(setup.mid(9).toUInt(nullptr, 8));
        QVERIFY(chmod(str(fallback).c_str(), mode) == 0);
        if (setup == "fallback other") QVERIFY(chown(str(fallback).c_str(), kOther, kOther) == 0);
    }

    const PrivatePlace got = vessik::platform::private_place(runtime, cache_arg, str(tmp) + "/");
    if (setup == "umask") umask(umask_was);

    if (where.isEmpty()) {
        QCOMPARE(QString::fromStdString(got.folder), QString());
        QVERIFY2(QString::fromStdString(got.problem).contains(problem), got.problem.c_str());
        return;
    }
    const QString folder = where == "run" ? run : where == "cache" ? cache + "/vessik" : fallback;
    QCOMPARE(QString::fromStdString(got.folder), folder);
    QCOMPARE(QString::fromStdString(got.server_prefix), folder + "/");
    struct stat st {};
    QVERIFY(lstat(str(folder).c_str(), &st) == 0);
    QVERIFY(S_ISDIR(st.st_mode));
    QCOMPARE(st.st_mode & 07777, mode_t(0700));
    QCOMPARE(st.st_uid, getuid());
}

void TestOnePanel::found_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("rootOnly");

    QTest::newRow("nothing") << "nothing" << int(Found::nothing) << false;
    QTest::newRow("a file of the user's") << "file" << int(Found::own_file) << false;
    QTest::newRow("a socket of the user's") << "socket" << int(Found::own_socket) << false;
    QTest::newRow("a FIFO, which would block an open") << "fifo" << int(Found::other) << false;
    QTest::newRow("a folder") << "folder" << int(Found::other) << false;
    QTest::newRow("a link to a file of the user's") << "link" << int(Found::other) << false;
    QTest::newRow("another user's file") << "other file" << int(Found::other) << true;
    QTest::newRow("another user's socket") << "other socket" << int(Found::other) << true;
}

// Makes the entry called "name" and asks found_at() about it. The kinds are matched by their ends
// and beginnings: "other file" is made by the branch for files and then given away by the test for
// "other".
void TestOnePanel::found() {
    QFETCH(QString, kind);
    QFETCH(int, expected);
    QFETCH(bool, rootOnly);
    if (rootOnly && getuid() != 0) QSKIP("giving a file to another user needs root");

    QTemporaryDir t;
    QVERIFY(t.isValid());
    const std::string path = str(t.filePath("name"));
    int fd = -1;
    if (kind.endsWith("file") || kind == "link") {
        QFile file(t.filePath(kind == "link" ? "target" : "name"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (kind == "link") QVERIFY(QFile::link(t.filePath("target"), t.filePath("name")));
    } else if (kind.endsWith("socket")) {
        fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The path has to be shorter than sun_path so that its closing zero fits; otherwise the
        // strcpy below would write past the array.
        QVERIFY(path.size() < sizeof address.sun_path);
        std::strcpy(address.sun_path, path.c_str());
        // bind alone creates the entry in the folder. Nothing listens on it, so the answer
        // own_socket cannot depend on a connection being accepted.
        QVERIFY(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    } else if (kind == "fifo") {
        QVERIFY(mkfifo(path.c_str(), 0600) == 0);
    } else if (kind == "folder") {
        QVERIFY(QDir().mkdir(t.filePath("name")));
    }
    if (kind.startsWith("other")) QVERIFY(lchown(path.c_str(), kOther, kOther) == 0);

    QCOMPARE(int(found_at(path)), expected);
    if (fd >= 0) close(fd);
}

#endif

// Whatever the system, the place is the user's own and names the user.
void TestOnePanel::placeFromTheEnvironment() {
    const PrivatePlace got = vessik::platform::private_place();
    QVERIFY2(!got.folder.empty(), got.problem.c_str());
    QVERIFY(QFileInfo(QString::fromStdString(got.folder)).isDir());
    QVERIFY(!got.server_prefix.empty());
    QVERIFY(!vessik::platform::user_id().empty());
#ifdef _WIN32
    // Local sockets on Windows are named pipes, whose names are shared by the users of the
    // machine, so the user's id in the prefix keeps them apart.
    QVERIFY(got.server_prefix.find(vessik::platform::user_id()) != std::string::npos);
#endif
}

// What the panel's server does with a client: one short line, soon, or it is cut off.
void TestOnePanel::clients_data() {
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<bool>("answered");

    QTest::newRow("a second start") << QByteArray("front\n") << true;
    QTest::newRow("silence") << QByteArray() << false;
    // The right word but no line end: it must not be answered, however long the server waits for
    // the rest.
    QTest::newRow("a line never ended") << QByteArray("front") << false;
    QTest::newRow("another line") << QByteArray("back\n") << false;
    QTest::newRow("a megabyte without a line end") << QByteArray(1 << 20, 'x') << false;
    // This line does end, after 101 bytes, unlike the megabyte above.
    QTest::newRow("a line too long") << QByteArray(100, 'x') + "\n" << false;
}

void TestOnePanel::clients() {
    QFETCH(QByteArray, sent);
    QFETCH(bool, answered);

    QTemporaryDir folder;
    first_panel_in(folder);
    if (QTest::currentTestFailed()) return;
    QWidget panel;
    vessik::serve_later_starts(panel);
    QVERIFY(!vessik::later_starts_server().isEmpty());

    QLocalSocket client;
    client.connectToServer(vessik::later_starts_server());
    QVERIFY(client.waitForConnected(5000));
    client.write(sent);
    if (answered) {
        QTRY_COMPARE(client.bytesAvailable(), qint64(3));
        QCOMPARE(client.readAll(), QByteArray("ok\n"));
        QVERIFY(panel.isVisible());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(client.state(), QLocalSocket::UnconnectedState, 10000);
        QCOMPARE(client.readAll(), QByteArray());
        QVERIFY(!panel.isVisible());
    }
}

// A later start asking a running panel: only its answer "ok" brings a yes, and
// nothing that the other end does or fails to do keeps the start waiting for good.
void TestOnePanel::asking_data() {
    QTest::addColumn<bool>("listening");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("forward");

    QTest::newRow("the panel came forward") << true << QByteArray("ok\n") << true;
    QTest::newRow("another answer") << true << QByteArray("no\n") << false;
    // The other end holds the connection open after these two bytes, so the asking side has to
    // give up by itself.
    QTest::newRow("an answer never ended") << true << QByteArray("ok") << false;
    QTest::newRow("silence") << true << QByteArray() << false;
    QTest::newRow("a line too long") << true << QByteArray(100, 'x') + "\n" << false;
    QTest::newRow("no one there") << false << QByteArray() << false;
}

void TestOnePanel::asking() {
    QFETCH(bool, listening);
    QFETCH(QByteArray, answer);
    QFETCH(bool, forward);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
#ifdef _WIN32
    const QString name = QStringLiteral("vessik-test-") + QFileInfo(folder.path()).fileName();
#else
    const QString name = folder.filePath(QStringLiteral("s"));
#endif
    if (!listening) {
        QCOMPARE(vessik::platform::ask_to_come_forward(name.toStdString()), forward);
        return;
    }
    // Qt's own server, on a thread of its own: the asking side blocks.
    QByteArray heard;
    std::promise<bool> listens;
    std::unique_ptr<QThread> panel(QThread::create([&] {
        QLocalServer server;
        listens.set_value(server.listen(name));
        if (!server.waitForNewConnection(10000)) return;
        std::unique_ptr<QLocalSocket> socket(server.nextPendingConnection());
        while (!socket->canReadLine() && socket->waitForReadyRead(10000)) {
        }
        heard = socket->readLine(64);
        if (!answer.isEmpty()) {
            socket->write(answer);
            socket->waitForBytesWritten(10000);
        }
        // Held open until the asking side gives up or is done.
        if (socket->state() == QLocalSocket::ConnectedState) socket->waitForDisconnected(10000);
    }));
    panel->start();
    const bool listened = listens.get_future().get();
    const bool asked = listened && vessik::platform::ask_to_come_forward(name.toStdString());
    panel->wait();
    QVERIFY(listened);
    QCOMPARE(asked, forward);
    QCOMPARE(heard, QByteArray("front\n"));
}

#ifndef _WIN32
// A panel killed with SIGKILL leaves its socket behind: the next panel of the folder
// puts its own in its place and answers there, or every later start would wait and
// make a panel of its own.
void TestOnePanel::leftover_socket_replaced() {
    QTemporaryDir folder;
    first_panel_in(folder);
    if (QTest::currentTestFailed()) return;
    const std::string name = str(vessik::later_starts_server());
    // Bound and never taken away, as a killed process leaves it.
    const int dead = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    QVERIFY(name.size() < sizeof address.sun_path);
    std::strcpy(address.sun_path, name.c_str());
    QVERIFY(bind(dead, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    close(dead);
    QCOMPARE(found_at(name), Found::own_socket);

    QWidget panel;
    vessik::serve_later_starts(panel);
    QLocalSocket client;
    client.connectToServer(QString::fromStdString(name));
    QVERIFY(client.waitForConnected(5000));
    client.write("front\n");
    QTRY_COMPARE(client.bytesAvailable(), qint64(3));
    QCOMPARE(client.readAll(), QByteArray("ok\n"));
}

// A client that connects and hangs up at once is let go at once: read as it ends,
// not read again and again until its silence runs out.
void TestOnePanel::hang_up_costs_nothing() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString name = folder.filePath(QStringLiteral("s"));
    QObject owner;
    QObject* server = vessik::platform::serve_come_forward(owner, name.toStdString(), [] {});
    const int listening = int(server->children().size());  // its own parts, no client
    QElapsedTimer since;
    {
        QLocalSocket client;
        client.connectToServer(name);
        QVERIFY(client.waitForConnected(5000));
        QTRY_VERIFY(server->children().size() > size_t(listening));
        since.start();
        client.abort();
    }
    struct rusage before {}, after {};
    getrusage(RUSAGE_THREAD, &before);
    QTRY_COMPARE_WITH_TIMEOUT(int(server->children().size()), listening, 10000);
    getrusage(RUSAGE_THREAD, &after);
    // Gone only as its silence ran out, it was kept and read until then.
    QVERIFY2(since.elapsed() < vessik::platform::kComeForwardSilenceMs / 2,
             qPrintable(QString("the client was kept %1 ms").arg(since.elapsed())));
    const auto cpu_us = [](const rusage& r) {
        return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000000LL + r.ru_utime.tv_usec + r.ru_stime.tv_usec;
    };
    QVERIFY2(cpu_us(after) - cpu_us(before) < 500000, "the hang-up kept the panel busy");
}
#endif

// The moc output is included below because the Q_OBJECT class is declared in a source file and not
// in a header.
QTEST_MAIN(TestOnePanel)
#include "test_one_panel.moc"
