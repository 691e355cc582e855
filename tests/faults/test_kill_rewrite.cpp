// Kills a process at random instants while it rewrites a 10,000-entry list:
// each time, the list must be the one from just before or just after the
// rewrite that was cut short, and leftovers must not pile up.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <random>
#include <thread>

#include "worded.h"
#include "list/listfile.h"
#include "panel_fixture.h"
#include "platform/replace_file.h"

using vessik::list::Entry;
using fixture::slurp;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kKills = 200;
constexpr int kEntries = 10000;
const QString kLock = ".default.xml.vessik.lock";

std::vector<Entry> base_entries() {
    std::vector<Entry> out;
    for (int i = 1; i <= kEntries; ++i) {
        const std::string n = std::to_string(i);
        // Markup and non-ASCII, so a torn or mis-escaped write cannot pass for a good one.
        out.push_back({n, "D:\\data\\R&D <" + n + ">\\\"\xE6\x96\x87\xE4\xBB\xB6\" " + n + ".txt"});
    }
    return out;
}

// The path named by the last whole line of the log; empty when there is none.
std::string last_logged_path(const QString& log) {
    QByteArray text = slurp(log);
    const int end = text.lastIndexOf('\n');
    if (end < 0) return {};
    text.truncate(end);
    const QByteArray line = text.mid(text.lastIndexOf('\n') + 1);
    return line.mid(line.indexOf(' ') + 1).toStdString();
}

pid_t spawn(const QString& list, const QString& log, const QString& err, const char* pairs = nullptr) {
    const QByteArray l = list.toLocal8Bit(), g = log.toLocal8Bit(), e = err.toLocal8Bit();
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(e.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) dup2(fd, 2);
        execl(VESSIK_REWRITER, VESSIK_REWRITER, l.constData(), g.constData(), pairs, static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

}  // namespace

class TestKillRewrite : public QObject {
    Q_OBJECT
private slots:
    void list_survives_sigkill_at_any_instant() {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        QDir dir(tmp.path());
        QVERIFY(dir.mkdir("list"));
        const QString list = tmp.filePath("list/default.xml");
        const QString log = tmp.filePath("rewrites.log");
        const QString err = tmp.filePath("stderr.txt");

        const std::vector<Entry> base = base_entries();
        const QByteArray without = QByteArray::fromStdString(vessik::list::serialize(base));
        {
            QFile f(list);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(without), without.size());
        }

        // A clean run shows the driver works and sets the window the kills fall in:
        // its start-up and a few rewrites.
        const auto t0 = Clock::now();
        pid_t pid = spawn(list, log, err, "3");
        int status = 0;
        QCOMPARE(waitpid(pid, &status, 0), pid);
        QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, slurp(err).constData());
        const auto window = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0);
        QCOMPARE(slurp(list), without);

        unsigned seed = std::random_device{}();
        if (qEnvironmentVariableIsSet("VESSIK_KILL_SEED")) seed = qEnvironmentVariableIntValue("VESSIK_KILL_SEED");
        qInfo("seed %u (set VESSIK_KILL_SEED to repeat), kills within %lld us of each start", seed,
              static_cast<long long>(window.count()));
        std::mt19937 random(seed);
        std::uniform_int_distribution<long long> instant(0, window.count());

        int with_marker = 0, half_written = 0;
        for (int kill_no = 1; kill_no <= kKills; ++kill_no) {
            pid = spawn(list, log, err);
            std::this_thread::sleep_for(std::chrono::microseconds(instant(random)));
            QCOMPARE(kill(pid, SIGKILL), 0);
            QCOMPARE(waitpid(pid, &status, 0), pid);
            QVERIFY2(WIFSIGNALED(status), ("the driver stopped by itself: " + slurp(err)).constData());

            QStringList left = QDir(tmp.filePath("list")).entryList(QDir::AllEntries | QDir::Hidden |
                                                                    QDir::NoDotAndDotDot | QDir::System);
            // The lock file stays once made; a kill before the first rewrite may come before it.
            left.removeOne(kLock);
            const QString other = left.value(left.indexOf("default.xml") == 0 ? 1 : 0);
            const bool one_leftover = left.size() == 2 && left.contains("default.xml") &&
                                      vessik::platform::is_temporary_of("default.xml", other.toStdString());
            QVERIFY2(left == QStringList{"default.xml"} || one_leftover,
                     qPrintable(QString("kill %1 left %2").arg(kill_no).arg(left.join(", "))));
            half_written += left.size() == 2;

            // Before and after of the interrupted rewrite: the base list, and the base
            // list with the path the driver last announced.
            std::vector<Entry> marked = base;
            marked.push_back({std::to_string(kEntries + 1), last_logged_path(log)});
            const QByteArray now = slurp(list);
            if (now == without) continue;
            if (now == QByteArray::fromStdString(vessik::list::serialize(marked))) {
                ++with_marker;
                continue;
            }
            QString what;
            try {
                const auto got = vessik::list::read_entries(list.toStdString());
                what = QString("%1 entries, the last \"%2\"")
                           .arg(got.size())
                           .arg(got.empty() ? QString() : QString::fromStdString(got.back().file_path));
            } catch (const vessik::list::Error& e) {
                what = worded(e);
            }
            QFAIL(qPrintable(QString("after kill %1 (%2 bytes), expected the base list or it with \"%3\": %4")
                                 .arg(kill_no)
                                 .arg(now.size())
                                 .arg(QString::fromStdString(marked.back().file_path), what)));
        }
        const int rewrites = slurp(log).count('\n');
        qInfo("%d kills survived: %d left the list with the marked entry, %d without; %d cut a new list "
              "short; %d rewrites started in all",
              kKills, with_marker, kKills - with_marker, half_written, rewrites);
        // Kills that never reach a rewrite would prove nothing. Writing is a small part
        // of a rewrite (reading is most of it), so only some 5% of kills land there.
        QVERIFY2(half_written >= 1, "no kill landed while a new list was written");
        QVERIFY2(with_marker >= kKills / 10, "too few kills landed between an add and its remove");

        // The next run clears what the last kill left, stale temporary file included.
        pid = spawn(list, log, err, "1");
        QCOMPARE(waitpid(pid, &status, 0), pid);
        QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, slurp(err).constData());
        QCOMPARE(QDir(tmp.filePath("list")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{kLock, "default.xml"}));
        QCOMPARE(slurp(list), without);
    }
};

QTEST_APPLESS_MAIN(TestKillRewrite)
#include "test_kill_rewrite.moc"
