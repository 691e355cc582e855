// Hostile list files: each must read as its right entries or fail with a clear
// message, within 2 s of CPU and 200 MB of extra memory, and never open another
// file. A single token of 60 MB (a list is at most 64 MiB) gets 8 s and 400 MB:
// the library's own work on one such attribute takes 2 s here even in one call,
// while a reader that scans it again for every chunk takes a minute or more. CPU time, not wall time, so the machine's load cannot fail it. Each read
// runs in a child process, so its memory and time are its own and a read that
// hangs or runs away cannot take the test down with it.

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

#include "worded.h"
#include "list/listfile.h"
#include "panel_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
#define VESSIK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VESSIK_ASAN 1
#endif
#endif

using vessik::list::Entry;
using Entries = std::vector<Entry>;
// Writes the list (and whatever it points at) into the current directory.
using Writer = std::function<void()>;
Q_DECLARE_METATYPE(Entries)
Q_DECLARE_METATYPE(Writer)

namespace {

struct Bounds {
    long cpu_seconds;
    long extra_memory_kb;
};
#ifdef VESSIK_ASAN
// Instrumentation triples the cost of the largest case; what is measured is the
// sanitizer's, so the bound here is only a net against runaway reads.
constexpr long kSanitizerCost = 3;
#else
constexpr long kSanitizerCost = 1;
#endif
constexpr Bounds kListBounds{2 * kSanitizerCost, 200 * 1024};
constexpr Bounds kGiantTokenBounds{8 * kSanitizerCost, 400 * 1024};
// Far past the bounds above; only a read that blocks on a file gets here.
int watchdog_ms(const Bounds& b) { return 30000 + 3000 * static_cast<int>(b.cpu_seconds); }
// In the failure column: reading the right entries and a clear failure both do.
constexpr const char* kEither = "(either)";
// In the failure column: a failure before the list is parsed, so with no place in it.
QString unparsed(const QString& failure) { return "=" + failure; }

void write_file(const QString& name, const std::function<void(QFile&)>& body) {
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write %s", qPrintable(name));
    body(f);
    if (f.error() != QFileDevice::NoError) qFatal("cannot write %s", qPrintable(name));
}

Writer writing(const QByteArray& xml) {
    return [xml] { write_file("default.xml", [&](QFile& f) { f.write(xml); }); };
}

// A FIFO with no writer: opening it for reading blocks, so a read that ends
// proves the list reader never opened it.
Writer pointing_at_fifo(const QByteArray& xml_with_target) {
    return [xml_with_target] {
        const QByteArray fifo = QDir::current().absoluteFilePath("outside").toLocal8Bit();
        if (mkfifo(fifo.constData(), 0600) != 0) qFatal("mkfifo failed");
        QByteArray xml = xml_with_target;
        write_file("default.xml", [&](QFile& f) { f.write(xml.replace("TARGET", fifo)); });
    };
}

QByteArray repeated(const QByteArray& piece, int times) {
    QByteArray out;
    out.reserve(piece.size() * times);
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

struct Figures {
    bool read = false;
    QString outcome;  // "entries" or the failure message
    bool as_expected = false;
    long wall_ms = 0, cpu_ms = 0, extra_kb = 0;
};

long cpu_ms(const rusage& u) {
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000;
}

// Runs in the child: reads the list and reports through fd.
[[noreturn]] void read_and_report(int fd, const Entries& expected, const Bounds& bounds) {
    const rlimit cpu{static_cast<rlim_t>(bounds.cpu_seconds + 1), static_cast<rlim_t>(bounds.cpu_seconds + 2)};
    setrlimit(RLIMIT_CPU, &cpu);
#if defined(__linux__) && !defined(VESSIK_ASAN)
    // A net, far past the bound, so a read that runs away stops before it takes the machine's memory.
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    if (pages > 0) {
        const rlim_t address_space = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) +
                                     static_cast<rlim_t>(bounds.extra_memory_kb) * 1024 * 4;
        const rlimit as{address_space, address_space};
        setrlimit(RLIMIT_AS, &as);
    }
#endif
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const auto t0 = std::chrono::steady_clock::now();
    std::string outcome;
    bool as_expected = false;
    try {
        const Entries got = vessik::list::read_entries();
        as_expected = got == expected;
        outcome = "entries: " + std::to_string(got.size());
        if (!as_expected && !got.empty())
            outcome += ", the first \"" + got.front().file_path.substr(0, 80) + "\"";
    } catch (const vessik::list::Error& e) {
        outcome = "failure: " + worded(e).toStdString();
    } catch (const std::bad_alloc&) {
        outcome = "out of memory";
    }
    const auto t1 = std::chrono::steady_clock::now();
    getrusage(RUSAGE_SELF, &after);
    const std::string report = std::to_string(as_expected) + " " +
                               std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(t1 - t0).count()) +
                               " " + std::to_string(cpu_ms(after) - cpu_ms(before)) + " " +
                               std::to_string(after.ru_maxrss - before.ru_maxrss) + " " + outcome;
    for (size_t done = 0; done < report.size();) {
        const ssize_t n = write(fd, report.data() + done, report.size() - done);
        if (n <= 0) _exit(3);
        done += static_cast<size_t>(n);
    }
    _exit(0);
}

}  // namespace

class TestHostileLists : public QObject {
    Q_OBJECT
    std::unique_ptr<fixture::TempCwd> cwd_;

private slots:
    void init() { cwd_ = std::make_unique<fixture::TempCwd>(); }
    void cleanup() { cwd_.reset(); }

    void read_within_bounds_data() {
        QTest::addColumn<Writer>("write");
        QTest::addColumn<Entries>("entries");  // when it reads
        QTest::addColumn<QString>("failure");  // when it must not: the reason expected

        // Mostly one comment: a single 60 MB token, the hardest shape for a
        // streaming reader to keep linear.
        const auto giant_comment = [](qint64 size) {
            return Writer([size] {
                write_file("default.xml", [size](QFile& f) {
                    f.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<settings>\n"
                            "\t<OpenFile id=\"1\" FilePath=\"C:\\before.txt\"/>\n<!--");
                    const QByteArray tail = "-->\n\t<OpenFile id=\"2\" FilePath=\"C:\\after.txt\"/>\n</settings>\n";
                    const QByteArray mb = repeated("comment -- no, ", 1 << 16).left(1 << 20).replace("--", "- ");
                    while (f.size() + tail.size() < size)
                        f.write(mb.left(static_cast<int>(std::min<qint64>(mb.size(), size - tail.size() - f.size()))));
                    f.write(tail);
                });
            });
        };
        const Entries before_after{{"1", "C:\\before.txt"}, {"2", "C:\\after.txt"}};
        QTest::newRow("60 MB list, one giant comment") << giant_comment(60 << 20) << before_after << QString();
        // Refused before it is read: the read costs nothing.
        const auto too_big = static_cast<qint64>(vessik::list::kMaxListBytes) + 1;
        QTest::newRow("list one byte larger than a list may be")
            << giant_comment(too_big) << Entries{}
            << unparsed(QString("it is %1 bytes long, more than the 64 MiB a list may be").arg(too_big));
        // Mostly a hole: read, it would fail at its first byte of nothing, so refused by its size alone.
        QTest::newRow("16 GiB list, refused unread")
            << Writer([] { write_file("default.xml", [](QFile& f) { f.write("<s>"); f.resize(qint64(1) << 34); }); })
            << Entries{} << unparsed("it is 17179869184 bytes long, more than the 64 MiB a list may be");

        Entries deep;
        for (int i = 1; i <= 100000; ++i) deep.push_back({std::to_string(i), "d" + std::to_string(i)});
        QTest::newRow("nesting depth 100,000") << Writer([] {
            write_file("default.xml", [](QFile& f) {
                f.write("<settings>");
                for (int i = 1; i <= 100000; ++i) f.write(QByteArray("<OpenFile id='%1' FilePath='d%1'>").replace("%1", QByteArray::number(i)));
                f.write(repeated("</OpenFile>", 100000));
                f.write("</settings>");
            });
        }) << deep << QString();

        QByteArray laughs = "<!DOCTYPE s [<!ENTITY l0 'lol'>";
        for (int i = 1; i <= 10; ++i)
            laughs += "<!ENTITY l" + QByteArray::number(i) + " '" + repeated("&l" + QByteArray::number(i - 1) + ";", 10) + "'>";
        QTest::newRow("exponential entity expansion")
            << writing(laughs + "]><s><OpenFile id='1' FilePath='&l10;'/></s>") << Entries{}
            << "limit on input amplification factor";

        QTest::newRow("quadratic entity expansion")
            << writing("<!DOCTYPE s [<!ENTITY e '" + QByteArray(4000, 'q') + "'>]><s><OpenFile id='1' FilePath='" +
                       repeated("&e;", 10000) + "'/></s>")
            << Entries{} << "limit on input amplification factor";

        const Entries kept{{"1", "kept"}};
        QTest::newRow("external entity at a local file")
            << pointing_at_fifo("<!DOCTYPE s [<!ENTITY ext SYSTEM 'TARGET'>]><s><OpenFile id='1' FilePath='kept'/>&ext;</s>")
            << Entries{} << "the entity &ext; stands for the file ";
        QTest::newRow("external DTD at a local file")
            << pointing_at_fifo("<!DOCTYPE s SYSTEM 'TARGET'><s><OpenFile id='1' FilePath='kept'/></s>") << kept
            << QString();
        QTest::newRow("external parameter entity at a local file")
            << pointing_at_fifo("<!DOCTYPE s [<!ENTITY % ext SYSTEM 'TARGET'> %ext;]><s><OpenFile id='1' FilePath='kept'/></s>")
            << kept << QString();
        QTest::newRow("external entity in an attribute default")
            << pointing_at_fifo("<!DOCTYPE s [<!ENTITY ext SYSTEM 'TARGET'><!ATTLIST OpenFile FilePath CDATA '&ext;'>]>"
                                "<s><OpenFile id='1' FilePath='kept'/></s>")
            << Entries{} << "reference to external entity in attribute";

        QTest::newRow("invalid UTF-8") << writing("<s><OpenFile id='1' FilePath='a\xC3\x28'/></s>") << Entries{}
                                       << "not well-formed (invalid token)";
        QTest::newRow("NUL character reference") << writing("<s><OpenFile id='1' FilePath='a&#0;b'/></s>") << Entries{}
                                                 << "reference to invalid character number";
        // Each entity names the next: a library that follows them by recursion runs out of stack.
        QTest::newRow("chain of 200,000 entities") << Writer([] {
            write_file("default.xml", [](QFile& f) {
                QByteArray dtd = "<!DOCTYPE s [\n";
                for (int i = 0; i < 200000; ++i)
                    dtd += "<!ENTITY e" + QByteArray::number(i) + " \"&e" + QByteArray::number(i + 1) + ";\">\n";
                dtd += "<!ENTITY e200000 \"end\">\n]>\n";
                f.write(dtd + "<s><OpenFile id='1' FilePath='&e0;'/></s>\n");
            });
        }) << Entries{{"1", "end"}} << QString(kEither);

        const QByteArray huge(10 << 20, 'x');
        QTest::newRow("10 MB attribute of an entry, not its path")
            << writing("<s><OpenFile id='1' FilePath='a' note='" + huge + "'/><OpenFile id='2' FilePath='next'/></s>")
            << Entries{{"1", "a"}, {"2", "next"}} << QString();
        QTest::newRow("10 MB FilePath")
            << writing("<s><OpenFile id='1' FilePath='" + huge + "'/><OpenFile id='2' FilePath='next'/></s>")
            << Entries{} << "a FilePath is longer than any system allows";

        // A default is filled into every entry that leaves the attribute out: a long
        // one on 100,000 short lines would be gigabytes.
        const auto on_every_entry = [](const QByteArray& dtd, int entries = 100000) {
            return Writer([dtd, entries] {
                write_file("default.xml", [&](QFile& f) {
                    f.write("<!DOCTYPE settings [" + dtd + "]>\n<settings>\n");
                    f.write(repeated("\t<OpenFile id=\"1\"/>\n", entries));
                    f.write("</settings>\n");
                });
            });
        };
        const QByteArray defaults_failure = "the attribute defaults of its DTD fill in more than 8 MiB";
        QTest::newRow("30,000-character default on 100,000 entries")
            << on_every_entry("<!ATTLIST OpenFile FilePath CDATA \"/" + QByteArray(30000, 'x') + "\">")
            << Entries{} << QString(defaults_failure);
        QTest::newRow("default from an entity chain on 100,000 entries")
            << on_every_entry("<!ENTITY a '" + QByteArray(100, 'x') + "'><!ENTITY b '" + repeated("&a;", 10) +
                              "'><!ENTITY c '" + repeated("&b;", 30) + "'><!ATTLIST OpenFile FilePath CDATA '&c;'>")
            << Entries{} << QString(defaults_failure);
        QTest::newRow("default on an attribute never read, of another element")
            << Writer([] {
                   write_file("default.xml", [](QFile& f) {
                       f.write("<!DOCTYPE s [<!ATTLIST g note CDATA '" + QByteArray(30000, 'n') + "'>]><s>");
                       f.write(repeated("<g/>", 400000));
                       f.write("</s>");
                   });
               })
            << Entries{} << QString(defaults_failure);
        // 10 MB of defaults, five times the list's own text: past the bound, which a
        // looser one (40 times: 128 MiB at the peak for a 2 MB list) would let through.
        QTest::newRow("100-character default on 100,000 entries")
            << on_every_entry("<!ATTLIST OpenFile FilePath CDATA '/" + QByteArray(99, 'd') + "'>")
            << Entries{} << QString(defaults_failure);
        // 10 MB of defaults, three and a half times the list's own text: read.
        QTest::newRow("70-character default on 150,000 entries")
            << on_every_entry("<!ATTLIST OpenFile FilePath CDATA '/" + QByteArray(69, 'd') + "'>", 150000)
            << Entries(150000, Entry{"1", "/" + std::string(69, 'd')}) << QString();
        QTest::newRow("100,000-character default: longer than any path")
            << on_every_entry("<!ATTLIST OpenFile FilePath CDATA \"/" + QByteArray(100000, 'x') + "\">") << Entries{}
            << "a FilePath is longer than any system allows";
    }
    void read_within_bounds() { read_and_check(kListBounds); }

    void read_giant_tokens_data() {
        QTest::addColumn<Writer>("write");
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<QString>("failure");

        // 60 MB single tokens of each kind, between two entries. The piece holds
        // Chinese, so chunk edges fall inside characters too.
        const QByteArray piece = repeated("a path \xE6\x96\x87\xE4\xBB\xB6 ", 1 << 16).left(1 << 20);
        const Entries around{{"1", "C:\\before.txt"}, {"2", "C:\\after.txt"}};
        const auto giant = [piece](const QByteArray& open, const QByteArray& close) {
            return Writer([=] {
                write_file("default.xml", [&](QFile& f) {
                    f.write("<settings><OpenFile id='1' FilePath='C:\\before.txt'/>" + open);
                    for (int i = 0; i < 60; ++i) f.write(piece);
                    f.write(close + "<OpenFile id='2' FilePath='C:\\after.txt'/></settings>");
                });
            });
        };
        QTest::newRow("60 MB text") << giant("<text>", "</text>") << around << QString();
        QTest::newRow("60 MB CDATA section") << giant("<![CDATA[", "]]>") << around << QString();
        QTest::newRow("60 MB processing instruction") << giant("<?pi ", "?>") << around << QString();
        QTest::newRow("60 MB attribute of another element")
            << giant("<other note='", "'/>") << around << QString();
        QTest::newRow("60 MB FilePath") << giant("<OpenFile id='big' FilePath='", "'/>") << Entries{}
                                        << "a FilePath is longer than any system allows";
    }
    void read_giant_tokens() { read_and_check(kGiantTokenBounds); }

private:
    // Reads the row's list in a child within bounds, then checks what it read.
    void read_and_check(const Bounds& bounds) {
        QFETCH(Writer, write);
        QFETCH(Entries, entries);
        QFETCH(QString, failure);
        write();

        int fds[2];
        QCOMPARE(pipe(fds), 0);
        const pid_t pid = fork();
        QVERIFY(pid >= 0);
        if (pid == 0) {
            close(fds[0]);
            read_and_report(fds[1], entries, bounds);
        }
        close(fds[1]);
        QByteArray report;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(watchdog_ms(bounds));
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{fds[0], POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                close(fds[0]);
                QFAIL("the read did not end: it blocked, most likely opening the FIFO outside the list");
            }
            char buf[4096];
            const ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            report.append(buf, static_cast<int>(n));
        }
        close(fds[0]);
        int status = 0;
        QCOMPARE(waitpid(pid, &status, 0), pid);
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)
            QFAIL(qPrintable(QString("the read used more than %1 s of CPU").arg(bounds.cpu_seconds + 1)));
        QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0,
                 qPrintable(QString("the reading process died (status %1)").arg(status)));

        const QList<QByteArray> fields = report.split(' ');
        QVERIFY2(fields.size() >= 5, report.constData());
        const bool as_expected = fields[0] == "1";
        const long wall_ms = fields[1].toLong(), cpu = fields[2].toLong(), extra_kb = fields[3].toLong();
        const QString outcome = QString::fromUtf8(report.mid(fields[0].size() + fields[1].size() + fields[2].size() +
                                                             fields[3].size() + 4));
        qInfo("%s: %ld ms wall, %ld ms CPU, %ld MB extra memory; %s", QTest::currentDataTag(), wall_ms, cpu,
              extra_kb / 1024, qPrintable(outcome.left(160)));

        const bool failed_clearly = outcome.startsWith("failure: default.xml is not a valid list: ") &&
                                    outcome.contains(" at line ");
        if (failure.isEmpty()) {
            QVERIFY2(as_expected, qPrintable("not the right entries: " + outcome.left(300)));
        } else if (failure == kEither) {
            QVERIFY2(as_expected || failed_clearly, qPrintable("neither the right entries nor a clear failure: " +
                                                               outcome.left(300)));
        } else if (failure.startsWith('=')) {
            QCOMPARE(outcome, "failure: default.xml is not a valid list: " + failure.mid(1));
        } else {
            QVERIFY2(outcome.startsWith("failure: default.xml is not a valid list: " + failure),
                     qPrintable("expected the failure \"" + failure + "\", got " + outcome.left(300)));
            QVERIFY2(outcome.contains(" at line "), qPrintable(outcome));
        }
        QVERIFY2(cpu <= bounds.cpu_seconds * 1000, qPrintable(QString("%1 ms of CPU").arg(cpu)));
#ifndef VESSIK_ASAN
        // Under AddressSanitizer its shadow memory and quarantine would be counted too.
        QVERIFY2(extra_kb <= bounds.extra_memory_kb, qPrintable(QString("%1 MB extra memory").arg(extra_kb / 1024)));
#endif
    }
};

QTEST_APPLESS_MAIN(TestHostileLists)
#include "test_hostile_lists.moc"
