// Writers of one list at once: two panels' worth of 100-path drops, a panel's
// removals and a script that appends under the list's lock (flock(1)). Whatever
// the interleaving, the list ends as exactly the union of all their changes.

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <chrono>

#include "list/listfile.h"

namespace {

// The test starts four processes on one list file together and compares what is left with a result
// worked out beforehand. The starting list is on disk before the first process starts, and the
// file is read back only after all four have exited with code 0. The constants feed both the
// command lines and the expected result, so the two sides change together. The writers are given
// separate path prefixes, which lets one expected set serve whatever order they run in.
constexpr int kInitial = 300;
constexpr int kRounds = 25;
constexpr int kPerRound = 100;
constexpr int kScriptEdits = 100;
// One budget shared by the four waits, not a limit for each.
constexpr int kLimitMs = 150000;

std::string init_path(int i) { return "/init/" + std::to_string(i); }

}  // namespace

class TestListWriters : public QObject {
    Q_OBJECT
private slots:
    void writers_lose_nothing() {
        if (QStandardPaths::findExecutable("flock").isEmpty()) QSKIP("no flock(1) here (util-linux)");
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString list = tmp.filePath("default.xml");

        // Duplicates among them: one removal takes every copy.
        std::vector<vessik::list::Entry> initial;
        // Ids follow the vector's size, so they stay consecutive past the duplicates: i = 50, 150
        // and 250 each add a "/init/dup", which makes 303 entries.
        for (int i = 0; i < kInitial; ++i) {
            initial.push_back({std::to_string(initial.size() + 1), init_path(i)});
            if (i % 100 == 50) initial.push_back({std::to_string(initial.size() + 1), "/init/dup"});
        }
        {
            // The scope closes the file, and so flushes it, before the writers start.
            QFile f(list);
            QVERIFY(f.open(QIODevice::WriteOnly));
            const std::string text = vessik::list::serialize(initial);
            QCOMPARE(f.write(text.data(), qint64(text.size())), qint64(text.size()));
        }
        // "/init/dup" is named once for its three copies; with the 150 even paths gone too, the
        // 150 odd ones stay.
        QStringList removals = {list, "/init/dup"};
        for (int i = 0; i < kInitial; i += 2) removals << QString::fromStdString(init_path(i));

        struct Writer {
            const char* name;
            QString program;
            QStringList args;
            // A QProcess can be neither copied nor moved, hence the pointer.
            std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
        } writers[] = {
            {"panel A", VESSIK_LIST_WRITER, {"add", list, "/a", QString::number(kRounds), QString::number(kPerRound)}},
            {"panel B", VESSIK_LIST_WRITER, {"add", list, "/b", QString::number(kRounds), QString::number(kPerRound)}},
            {"panel C", VESSIK_LIST_WRITER, QStringList{"remove"} + removals},
            {"script", "bash", {VESSIK_APPEND_SCRIPT, list, QString::number(kScriptEdits)}},
        };
        const auto t0 = std::chrono::steady_clock::now();
        for (Writer& w : writers) w.process->start(w.program, w.args);
        for (Writer& w : writers) {
            const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
            // Each wait gets what is left of the budget: after 40000 ms the next may take 110000.
            // The floor of 1 matters because a negative timeout makes waitForFinished wait without
            // end.
            if (!w.process->waitForFinished(std::max<int>(1, kLimitMs - int(spent.count())))) {
                for (Writer& k : writers) k.process->kill();
                for (Writer& k : writers) k.process->waitForFinished(5000);
                QFAIL(qPrintable(QString("%1 still ran after %2 s").arg(w.name).arg(kLimitMs / 1000)));
            }
            const QByteArray out = w.process->readAllStandardOutput() + w.process->readAllStandardError();
            qInfo("%s: %s", w.name, out.trimmed().constData());
            // An exit code means something only after a normal exit, so a crash is ruled out
            // first.
            QVERIFY2(w.process->exitStatus() == QProcess::NormalExit && w.process->exitCode() == 0,
                     qPrintable(QString("%1 failed: %2").arg(w.name, QString::fromLocal8Bit(out))));
        }
        qInfo("all done in %.1f s",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());

        std::vector<std::string> got;
        // got keeps the file's order, which the check for unbroken drops needs; only a copy is
        // sorted later.
        for (const auto& e : vessik::list::read_entries(list.toStdString())) got.push_back(e.file_path);
        std::vector<std::string> expected;
        // 150 odd paths, 2 * 25 * 100 dropped ones and 100 from the script make 5250.
        for (int i = 1; i < kInitial; i += 2) expected.push_back(init_path(i));
        for (const char* who : {"/a/", "/b/"})
            for (int r = 0; r < kRounds; ++r)
                for (int i = 0; i < kPerRound; ++i)
                    expected.push_back(who + std::to_string(r) + "/" + std::to_string(i));
        for (int k = 0; k < kScriptEdits; ++k) expected.push_back("/script/" + std::to_string(k));

        // Each drop's paths stand together, in their order.
        for (const char* who : {"/a/", "/b/"}) {
            for (int r = 0; r < kRounds; ++r) {
                const std::string first = who + std::to_string(r) + "/0";
                const auto at = std::find(got.begin(), got.end(), first);
                QVERIFY2(at != got.end(), ("lost " + first).c_str());
                for (int i = 0; i < kPerRound; ++i) {
                    const std::string want = who + std::to_string(r) + "/" + std::to_string(i);
                    // A path missing inside a drop shows up here too: without "/a/3/5", at[5] is
                    // "/a/3/6" and the check fails at "/a/3/5".
                    QVERIFY2(at + i < got.end() && at[i] == want, ("drop split up at " + want).c_str());
                }
            }
        }
        std::vector<std::string> sorted_got = got;
        std::sort(sorted_got.begin(), sorted_got.end());
        std::sort(expected.begin(), expected.end());
        std::vector<std::string> lost, extra;
        // set_difference counts copies, so a path written twice but expected once leaves one copy
        // in extra.
        std::set_difference(expected.begin(), expected.end(), sorted_got.begin(), sorted_got.end(),
                            std::back_inserter(lost));
        std::set_difference(sorted_got.begin(), sorted_got.end(), expected.begin(), expected.end(),
                            std::back_inserter(extra));
        if (!lost.empty()) QFAIL(("lost " + std::to_string(lost.size()) + ", the first " + lost.front()).c_str());
        if (!extra.empty())
            QFAIL(("kept or added wrongly " + std::to_string(extra.size()) + ", the first " + extra.front()).c_str());
        QCOMPARE(got.size(), expected.size());
        // The lock file stays by design, and its leading dot is why Hidden is asked for; any
        // further name, such as a leftover temporary file, fails the comparison.
        QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{".default.xml.vessik.lock", "default.xml"}));
    }
};

QTEST_GUILESS_MAIN(TestListWriters)
#include "test_list_writers.moc"
