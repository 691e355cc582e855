#include <QtTest>

#include <cstddef>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "panel/session_text.h"
#include "platform/session.h"

#ifdef __linux__
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

using vessik::platform::choose_platform;
using vessik::platform::platform_line;
using vessik::platform::PlatformChoice;
using vessik::platform::QtArguments;
using vessik::platform::x_server_reachable;

namespace {

// "NAME=value NAME=value": values without spaces; "NAME=" sets an empty value.
std::map<std::string, std::string> environment(const QString& text) {
    std::map<std::string, std::string> env;
    // An empty text gives an empty map, which stands for an environment with none of the variables
    // set.
    for (const QString& pair : text.split(u' ', Qt::SkipEmptyParts)) {
        // Only the first '=' separates, so a value may contain more of them. A name given twice
        // keeps its last value.
        const qsizetype eq = pair.indexOf(u'=');
        env[pair.left(eq).toStdString()] = pair.mid(eq + 1).toStdString();
    }
    return env;
}

#ifdef __linux__
// A listening socket where an X server of display number n would be: the
// abstract one (never a file, so no leftover) or TCP on localhost. Closed on
// destruction; valid() is false when the address is taken.
class FakeXServer {
public:
    FakeXServer(int n, bool tcp) {
        // If socket() fails, fd_ is -1, bind() fails on it too, and valid() stays false.
        fd_ = socket(tcp ? AF_INET : AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int ok = -1;
        if (tcp) {
            sockaddr_in a{};
            a.sin_family = AF_INET;
            // X display n listens on TCP port 6000 + n, so display 3100 is port 9100.
            a.sin_port = htons(static_cast<uint16_t>(6000 + n));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ok = bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        } else {
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            const std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
            // The structure is zeroed and the copy starts at index 1. The zero byte left at index
            // 0 is what makes the name abstract.
            std::memcpy(a.sun_path + 1, path.data(), path.size());
            // Every byte within the given length belongs to an abstract name, trailing zeros
            // included. The length therefore ends with the path: for X3100 that is the offset of
            // sun_path + 1 + 20. With sizeof a the socket would get a different name and no client
            // would find it.
            ok = bind(fd_, reinterpret_cast<sockaddr*>(&a),
                      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size()));
        }
        // listen() runs only after a successful bind, since Linux would give an unbound TCP socket
        // a random port and report success. Nothing ever calls accept(): the kernel completes
        // connections into the backlog, which is enough for a probe that only connects.
        valid_ = ok == 0 && listen(fd_, 4) == 0;
    }
    ~FakeXServer() { close(fd_); }
    bool valid() const { return valid_; }

private:
    int fd_ = -1;
    bool valid_ = false;
};

// A display number no X server uses here, with its TCP port free too.
int freeDisplay() {
    for (int n = 3100; n < 3400; ++n) {
        // Binding the abstract name does not collide with a socket file, so a server that has only
        // the file must be looked for separately.
        if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
            continue;
        // Both sockets close again at the end of each pass, also on return. The number is only
        // found here, not reserved: the caller binds it anew and checks valid().
        FakeXServer unix(n, false), tcp(n, true);
        if (unix.valid() && tcp.valid())
            return n;
    }
    // Callers skip their test on -1.
    return -1;
}
#endif

}  // namespace

// QtTest runs the private slots as tests and pairs them by name: choice_data() supplies the rows
// for choice(), probe_data() those for probe(). argumentsCarryTheChoice() has no table and runs
// once.
class TestSession : public QObject {
    Q_OBJECT

private slots:
    void choice_data();
    void choice();
    void probe_data();
    void probe();
    void argumentsCarryTheChoice();
};

void TestSession::choice_data() {
    QTest::addColumn<QString>("env");
    QTest::addColumn<bool>("xAnswers");
    // Empty where nothing is chosen and the decision is left to Qt or to the user's
    // QT_QPA_PLATFORM.
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("used");     // the plugin Qt took from that
    QTest::addColumn<QString>("message");  // a part of the one line; empty: no line at all

    const QString kde = "XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=wayland-0 DISPLAY=:1 XDG_CURRENT_DESKTOP=KDE";
    const QString sway = "XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=wayland-1 DISPLAY=:0 XDG_CURRENT_DESKTOP=sway";
    // This text and the next are matched literally against platform_line's output, so a change of
    // wording there has to be made here too.
    const QString xwayland = "running through XWayland so the panel keeps its place and stays on top";
    const QString native = "running natively on Wayland: the desktop decides the panel's place and whether it stays on top";

    QTest::newRow("no session at all (Windows, a console)") << "" << true << "" << "xcb" << "";
    QTest::newRow("X11 session") << "XDG_SESSION_TYPE=x11 DISPLAY=:0 XDG_CURRENT_DESKTOP=KDE" << true << "xcb" << "xcb"
                                 << "";
    // Qt 6.4 would try Wayland first there.
    QTest::newRow("X11 session, a Wayland socket left over")
        << "XDG_SESSION_TYPE=x11 WAYLAND_DISPLAY=wayland-0 DISPLAY=:0 XDG_CURRENT_DESKTOP=GNOME" << true << "xcb"
        << "xcb" << "";
    // The session type x11 outweighs WAYLAND_DISPLAY by itself, with no desktop name to help.
    QTest::newRow("X11 session, a nested compositor, no desktop named")
        << "XDG_SESSION_TYPE=x11 WAYLAND_DISPLAY=wayland-1 DISPLAY=:0" << true << "xcb" << "xcb" << "";
    QTest::newRow("X11 session, a Wayland socket and the user's wayland")
        << "XDG_SESSION_TYPE=x11 WAYLAND_DISPLAY=wayland-0 DISPLAY=:0 QT_QPA_PLATFORM=wayland" << true << ""
        << "wayland" << "";
    QTest::newRow("X11 session, offscreen") << "XDG_SESSION_TYPE=x11 DISPLAY=:0 QT_QPA_PLATFORM=offscreen" << true
                                            << "" << "offscreen" << "";
    // DISPLAY without a session type does not count as an X11 session: the platform stays empty,
    // where the row with x11 expects xcb.
    QTest::newRow("DISPLAY only") << "DISPLAY=:0" << true << "" << "xcb" << "";

    QTest::newRow("KDE") << kde << true << "xcb;wayland" << "xcb" << "Vessik: Wayland session on KDE: " + xwayland;
    // Same environment and same choice as the row above; only the plugin used differs. The line
    // has to follow what Qt really took, not what was asked for.
    QTest::newRow("KDE, the X server refuses the panel")
        << kde << true << "xcb;wayland" << "wayland"
        << "Vessik: Wayland session on KDE: the X server at DISPLAY=:1 did not take the panel, so " + native;
    QTest::newRow("GNOME") << "XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=wayland-0 DISPLAY=:0 XDG_CURRENT_DESKTOP=GNOME"
                           << true << "xcb;wayland" << "xcb" << "Vessik: Wayland session on GNOME: " + xwayland;
    // XDG_CURRENT_DESKTOP is a list separated by colons. One matching entry is enough, in any
    // case, and the line names it as GNOME.
    QTest::newRow("GNOME among others, any case")
        << "XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=wayland-0 DISPLAY=:0 XDG_CURRENT_DESKTOP=ubuntu:gnome" << true
        << "xcb;wayland" << "xcb" << "on GNOME: " + xwayland;
    QTest::newRow("KDE, no session type but a Wayland socket")
        << "WAYLAND_DISPLAY=wayland-0 DISPLAY=:0 XDG_CURRENT_DESKTOP=KDE" << true << "xcb;wayland" << "xcb" << xwayland;
    // Without an answer from the X server, xcb drops out of the list altogether instead of moving
    // to second place.
    QTest::newRow("KDE, the X server does not answer")
        << kde << false << "wayland" << "wayland"
        << "Vessik: Wayland session on KDE: no X server answers at DISPLAY=:1, so running natively on Wayland";
    QTest::newRow("KDE, no DISPLAY") << "XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=wayland-0 XDG_CURRENT_DESKTOP=KDE"
                                     << true << "wayland" << "wayland"
                                     << "on KDE: no X server, so running natively on Wayland";
    // An empty DISPLAY counts as none. This row has no WAYLAND_DISPLAY either, so the session type
    // wayland is enough by itself.
    QTest::newRow("KDE, DISPLAY empty") << "XDG_SESSION_TYPE=wayland DISPLAY= XDG_CURRENT_DESKTOP=KDE" << true
                                        << "wayland" << "wayland" << "no X server, so " + native;

    // XWayland keeps nothing there: natively, and through XWayland only without Qt's Wayland plugin.
    QTest::newRow("sway") << sway << true << "wayland;xcb" << "wayland" << "Vessik: Wayland session on sway: " + native;
    QTest::newRow("sway, Qt without its Wayland plugin")
        << sway << true << "wayland;xcb" << "xcb"
        << "Vessik: Wayland session on sway: Qt could not run natively on Wayland, so running through XWayland: "
           "the desktop decides";
    // WAYLAND_DISPLAY makes this a Wayland session although the type says tty. With no desktop
    // named, the line leaves out the "on ..." part.
    QTest::newRow("sway started from a console") << "XDG_SESSION_TYPE=tty WAYLAND_DISPLAY=wayland-1 DISPLAY=:0"
                                                 << true << "wayland;xcb" << "wayland"
                                                 << "Vessik: Wayland session: " + native;
    QTest::newRow("a console, no compositor") << "XDG_SESSION_TYPE=tty" << false << "" << "xcb" << "";
    // The missing X server goes unmentioned here, unlike on KDE: native Wayland would have come
    // first anyway.
    QTest::newRow("sway, no X server") << sway << false << "wayland" << "wayland" << "on sway: " + native;
    // Entries are compared whole, so this desktop gets the order wayland;xcb like any unknown one.
    QTest::newRow("a name merely containing KDE")
        << "XDG_SESSION_TYPE=wayland DISPLAY=:0 XDG_CURRENT_DESKTOP=KDE-lookalike" << true << "wayland;xcb"
        << "wayland" << "on KDE-lookalike: " + native;
    QTest::newRow("weston, no desktop name") << "XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=wayland-0" << false
                                             << "wayland" << "wayland" << "Vessik: Wayland session: " + native;

    QTest::newRow("user's wayland on KDE")
        << kde + " QT_QPA_PLATFORM=wayland" << true << "" << "wayland"
        << "Vessik: Wayland session on KDE: running on QT_QPA_PLATFORM=wayland as set";
    QTest::newRow("user's xcb on sway") << sway + " QT_QPA_PLATFORM=xcb" << true << "" << "xcb"
                                        << "on sway: running on QT_QPA_PLATFORM=xcb as set";
    // The user's setting stands even when the X server does not answer.
    QTest::newRow("user's xcb, no X server") << kde + " QT_QPA_PLATFORM=xcb" << false << "" << "xcb"
                                             << "QT_QPA_PLATFORM=xcb as set";
    // The plugin used is not the first in the user's list, so the line names both the plugin and
    // the setting.
    QTest::newRow("user's list, Qt fell back to its second")
        << kde + " QT_QPA_PLATFORM=wayland;xcb" << true << "" << "xcb"
        << "on KDE: running on xcb, which Qt took from QT_QPA_PLATFORM=wayland;xcb";
    QTest::newRow("user's empty QT_QPA_PLATFORM is none")
        << kde + " QT_QPA_PLATFORM=" << true << "xcb;wayland" << "xcb" << xwayland;
    QTest::newRow("offscreen (tests)") << kde + " QT_QPA_PLATFORM=offscreen" << true << "" << "offscreen" << "";
    // The part after the colon is an option of the plugin. The name before it decides that no line
    // is written, as with offscreen.
    QTest::newRow("minimal with options") << sway + " QT_QPA_PLATFORM=minimal:enable_fonts" << true << ""
                                          << "minimal" << "";
}

void TestSession::choice() {
    QFETCH(QString, env);
    QFETCH(bool, xAnswers);
    QFETCH(QString, platform);
    QFETCH(QString, used);
    QFETCH(QString, message);

    const auto vars = environment(env);
    std::vector<std::string> probed;
    const PlatformChoice got = choose_platform(
        [&](const char* name) -> const char* {
            const auto it = vars.find(name);
            return it == vars.end() ? nullptr : it->second.c_str();
        },
        [&](const std::string& display) {
            probed.push_back(display);
            return xAnswers;
        });

    QCOMPARE(QString::fromStdString(got.platform), platform);
    const QString line = vessik::session_text(platform_line(got, used.toStdString()));
    if (message.isEmpty()) {
        QCOMPARE(line, QString());
    } else {
        QVERIFY2(line.startsWith("Vessik: Wayland session"), qPrintable(line));
        QVERIFY2(line.contains(message), qPrintable(line));
        QVERIFY2(!line.contains(u'\n'), qPrintable(line));
    }
    // Only the address in DISPLAY is ever tried, and never an empty one.
    for (const std::string& display : probed) {
        QVERIFY(!display.empty());
        QCOMPARE(display, vars.at("DISPLAY"));
    }
}

void TestSession::probe_data() {
    QTest::addColumn<QString>("display");  // %1 stands for a display number nobody uses
    QTest::addColumn<bool>("unixServer");
    QTest::addColumn<bool>("tcpServer");
    QTest::addColumn<bool>("reachable");

    QTest::newRow("local") << ":%1" << true << false << true;
    QTest::newRow("local, a screen") << ":%1.0" << true << false << true;
    QTest::newRow("unix host") << "unix:%1" << true << false << true;
    // The TCP server runs on the same number, which shows that a local address does not fall back
    // to TCP. The row "TCP, nobody there" checks the reverse.
    QTest::newRow("local, nobody there") << ":%1" << false << true << false;
    QTest::newRow("TCP") << "127.0.0.1:%1" << false << true << true;
    // The fake server listens on the IPv4 loopback address only, so the name localhost has to lead
    // there.
    QTest::newRow("TCP with protocol") << "tcp/localhost:%1.0" << false << true << true;
    QTest::newRow("TCP, nobody there") << "127.0.0.1:%1" << true << false << false;
    QTest::newRow("no number") << ":" << true << true << false;
    QTest::newRow("no colon") << "%1" << true << true << false;
    // Both servers listen, so reading ":3100x" loosely as display 3100 would find one and return
    // true.
    QTest::newRow("letters") << ":%1x" << true << true << false;
    QTest::newRow("empty") << "" << true << true << false;
}

void TestSession::probe() {
#ifndef __linux__
    QSKIP("the fake X server uses Linux's abstract sockets");
#else
    QFETCH(QString, display);
    QFETCH(bool, unixServer);
    QFETCH(bool, tcpServer);
    QFETCH(bool, reachable);

    const int n = freeDisplay();
    if (n < 0)
        QSKIP("no free display number between 3100 and 3400 here");
    // The rows without %1 bypass arg(), which warns when there is no marker to fill. With n =
    // 3100, ":%1.0" becomes ":3100.0".
    const std::string address = display.contains("%1") ? display.arg(n).toStdString() : display.toStdString();
    // emplace() builds each server in place; a copy would share the descriptor, and its destructor
    // would close the socket. Both live until the end of the function, so they still listen during
    // the probe.
    std::optional<FakeXServer> unix, tcp;
    if (unixServer)
        QVERIFY(unix.emplace(n, false).valid());
    if (tcpServer)
        QVERIFY(tcp.emplace(n, true).valid());
    QCOMPARE(x_server_reachable(address), reachable);
#endif
}

// The real environment and probe, down to the arguments QApplication gets.
void TestSession::argumentsCarryTheChoice() {
#ifndef __linux__
    QSKIP("the fake X server uses Linux's abstract sockets");
#else
    const int n = freeDisplay();
    if (n < 0)
        QSKIP("no free display number between 3100 and 3400 here");
    FakeXServer server(n, false);
    QVERIFY(server.valid());

    // Each variable this test sets or unsets must be listed here, or its change would outlast the
    // test.
    const char* names[] = {"XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "DISPLAY", "QT_QPA_PLATFORM", "WAYLAND_DISPLAY"};
    std::map<std::string, std::optional<QByteArray>> saved;
    // qgetenv gives an empty array for unset and empty alike, so the optional keeps the two apart
    // for the restore.
    for (const char* name : names)
        saved[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    // A failing QCOMPARE returns from the function at once; the guard restores the environment on
    // that path as well.
    auto restore = qScopeGuard([&] {
        for (const auto& [name, value] : saved)
            value ? qputenv(name.c_str(), *value) : qunsetenv(name.c_str());
    });
    qputenv("XDG_SESSION_TYPE", "wayland");
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    qputenv("DISPLAY", QByteArray(":") + QByteArray::number(n));
    // A value inherited from outside, such as offscreen in a test run, would count as the user's
    // choice and leave no argument to check.
    qunsetenv("QT_QPA_PLATFORM");

    char program[] = "vessik";
    QtArguments through(program);
    // The program name, -platform and the list make three; the null after them ends argv as in
    // main().
    QCOMPARE(through.argc, 3);
    QCOMPARE(through.argv()[0], "vessik");
    QCOMPARE(through.argv()[1], "-platform");
    QCOMPARE(through.argv()[2], "xcb;wayland");
    QCOMPARE(through.argv()[3], nullptr);
    // The choice is an argument: the environment programs inherit is untouched.
    QVERIFY(!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"));

    // DISPLAY and the desktop name stay as set above. The session type alone turns "xcb;wayland"
    // into plain "xcb", despite the Wayland socket name.
    qputenv("XDG_SESSION_TYPE", "x11");
    qputenv("WAYLAND_DISPLAY", "wayland-0");
    QtArguments x11(program);
    QCOMPARE(x11.argc, 3);
    QCOMPARE(x11.argv()[1], "-platform");
    QCOMPARE(x11.argv()[2], "xcb");

    // The session is still x11, which would add the argument; the user's setting suppresses it and
    // only the program name remains.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QtArguments unchanged(program);
    QCOMPARE(unchanged.argc, 1);
    QCOMPARE(unchanged.argv()[0], "vessik");
    QCOMPARE(unchanged.argv()[1], nullptr);
#endif
}

// This main creates no application object, so no platform plugin is loaded and the tests can run
// without a display.
QTEST_APPLESS_MAIN(TestSession)
#include "test_session.moc"
