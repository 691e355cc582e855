// What the panel costs with a long list, offscreen and in process: heap at
// start-up, the time of a hover, a leave and the panel's part of a middle
// press at 100 and at 100,000 entries, and a screen reader asking for every
// item of the list.
//
//   bench_panel                 the figures (runs itself once per heap figure)
//   bench_panel heap N          heap grown by one start-up with N entries, in bytes
//   bench_panel items N         every item of a list of N asked for its role and name, twice:
//                               ms the first time, ms the second, heap grown in bytes
#include <malloc.h>
#include <cerrno>
#include <atomic>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <memory>

#include "bench_util.h"
#include "panel/panel.h"

namespace {

void settle() {
    vessik::panel()->layout()->activate();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();  // the repaint the relayout asked for
}

std::unique_ptr<QWidget> start() {
    auto window = vessik::make_panel();
    vessik::Readxml();
    window->show();
    settle();
    return window;
}

void pointer_to(QPoint p) {
    QCursor::setPos(vessik::panel()->mapToGlobal(p));
    QCoreApplication::processEvents();
}

QLabel* first_line() {
    return qobject_cast<QLabel*>(vessik::panel()->layout()->itemAt(0)->widget());
}

// Every allocation of the process passes through here, Qt's included, so that
// the peak is known and not only what is left at the end.
std::atomic<long long> g_heap{0}, g_heap_peak{0};

void grew(long long bytes) {
    const long long now = g_heap += bytes;
    long long peak = g_heap_peak.load();
    while (now > peak && !g_heap_peak.compare_exchange_weak(peak, now)) {
    }
}

// A panel's folder: the icon and a list of n entries, made the current folder.
void ready_folder(const QTemporaryDir& dir, size_t n) {
    QDir::setCurrent(dir.path());
    QFile::copy(VESSIK_SOURCE_DIR "/resources/1.ico", "1.ico");
    bench::put(vessik::list::kFileName, vessik::list::serialize(bench::entries_of(n)));
}

// Heap left by one start-up, and the most it held on the way, above what it
// held before.
int heap_run(size_t n, char** argv) {
    int qt_argc = 1;
    QApplication app(qt_argc, argv);
    QTemporaryDir dir;
    ready_folder(dir, n);
    // What Qt sets up once for any window, so that it counts for neither.
    {
        QWidget warm;
        new QLabel("warm", &warm);
        warm.show();
        QCoreApplication::processEvents();
    }
    const long long before = g_heap;
    g_heap_peak = before;
    auto window = start();
    std::printf("%lld %lld\n", g_heap - before, g_heap_peak - before);
    return 0;
}

// As a screen reader counting a list's items does: every item asked for, its
// role and name; the first time makes the items out of sight, the second finds them.
int items_run(size_t n, char** argv) {
    int qt_argc = 1;
    QApplication app(qt_argc, argv);
    QTemporaryDir dir;
    ready_folder(dir, n);
    auto window = start();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(window.get())->child(0);
    size_t named = 0;
    auto ask_all = [&] {
        for (int i = 0; i < list->childCount(); ++i) {
            QAccessibleInterface* item = list->child(i);
            if (item->role() == QAccessible::ListItem && !item->text(QAccessible::Name).isEmpty()) ++named;
        }
    };
    const long long before = g_heap;
    const double first = bench::time_ms(ask_all);
    const long long grown = g_heap - before;
    const double again = bench::time_ms(ask_all);
    if (named != 2 * n) return 1;
    std::printf("%f %f %lld\n", first, again, grown);
    return 0;
}

struct Times {
    std::vector<double> hover, leave, press;
};

// Hover and leave on the first line, and a middle press on it with the list
// file gone: the rewrite then ends at its first step, and what is timed is the
// panel's part, the line going and the next one coming into sight.
Times actions(size_t n, int rounds) {
    bench::put(vessik::list::kFileName, vessik::list::serialize(bench::entries_of(n)));
    auto window = start();
    pointer_to({2, 300});
    Times t;
    for (int r = 0; r < rounds; ++r) {
        const QPoint at = first_line()->geometry().center();
        t.hover.push_back(bench::time_ms([&] {
            pointer_to(at);
            settle();
        }));
        t.leave.push_back(bench::time_ms([&] {
            pointer_to({2, 300});
            settle();
        }));
        pointer_to(at);
        settle();
        QFile::remove(vessik::list::kFileName);
        std::fflush(stderr);
        const int saved = dup(2);
        std::FILE* null = std::fopen("/dev/null", "w");
        dup2(fileno(null), 2);
        t.press.push_back(bench::time_ms([&] {
            QTest::mouseClick(window->windowHandle(), Qt::MiddleButton, Qt::NoModifier, at);
            settle();
        }));
        std::fflush(stderr);
        dup2(saved, 2);
        close(saved);
        std::fclose(null);
        bench::put(vessik::list::kFileName, "<settings/>");
        pointer_to({2, 300});
        settle();
    }
    return t;
}

double max_of(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

}  // namespace

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

void* malloc(size_t n) {
    void* p = __libc_malloc(n);
    if (p) grew(static_cast<long long>(malloc_usable_size(p)));
    return p;
}
void* calloc(size_t n, size_t size) {
    void* p = __libc_calloc(n, size);
    if (p) grew(static_cast<long long>(malloc_usable_size(p)));
    return p;
}
void* realloc(void* old, size_t n) {
    const long long had = old ? static_cast<long long>(malloc_usable_size(old)) : 0;
    void* p = __libc_realloc(old, n);
    if (p)
        grew(static_cast<long long>(malloc_usable_size(p)) - had);
    else if (n == 0)
        g_heap -= had;
    return p;
}
void* memalign(size_t alignment, size_t n) {
    void* p = __libc_memalign(alignment, n);
    if (p) grew(static_cast<long long>(malloc_usable_size(p)));
    return p;
}
void* aligned_alloc(size_t alignment, size_t n) { return memalign(alignment, n); }
int posix_memalign(void** out, size_t alignment, size_t n) {
    void* p = memalign(alignment, n);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
void* valloc(size_t n) { return memalign(static_cast<size_t>(sysconf(_SC_PAGESIZE)), n); }
void free(void* p) {
    if (!p) return;
    g_heap -= static_cast<long long>(malloc_usable_size(p));
    __libc_free(p);
}
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 3 && std::strcmp(argv[1], "heap") == 0) return heap_run(std::strtoul(argv[2], nullptr, 10), argv);
    if (argc == 3 && std::strcmp(argv[1], "items") == 0) return items_run(std::strtoul(argv[2], nullptr, 10), argv);

    int qt_argc = 1;
    QApplication app(qt_argc, argv);

    std::printf("%-44s %12s %12s\n", "heap above the process's before start-up", "left MB", "peak MB");
    double in_use[2] = {0, 0}, peak[2] = {0, 0};
    const size_t sizes[] = {0, 10000};
    for (int i = 0; i < 2; ++i) {
        QProcess self;
        self.start(QCoreApplication::applicationFilePath(), {"heap", QString::number(sizes[i])});
        if (!self.waitForFinished(120000) || self.exitCode() != 0) {
            std::fprintf(stderr, "bench_panel: the heap run failed: %s\n", self.readAllStandardError().constData());
            return 1;
        }
        std::sscanf(self.readAllStandardOutput().constData(), "%lf %lf", &in_use[i], &peak[i]);
        std::printf("%-44s %12.2f %12.2f\n", qPrintable(QString("%1 entries").arg(sizes[i])), in_use[i] / 1e6,
                    peak[i] / 1e6);
    }
    std::printf("%-44s %12.2f %12.2f\n", "10,000 entries above an empty panel", (in_use[1] - in_use[0]) / 1e6,
                (peak[1] - peak[0]) / 1e6);
    std::printf("\n");

    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    QFile::copy(VESSIK_SOURCE_DIR "/resources/1.ico", "1.ico");
    const int rounds = 21;
    std::printf("%-44s %12s %12s\n", "offscreen, median (max) of 21, ms", "100", "100,000");
    const Times small = actions(100, rounds), large = actions(100000, rounds);
    auto row = [](const char* what, const std::vector<double>& a, const std::vector<double>& b) {
        std::printf("%-44s %5.2f (%4.1f) %5.2f (%4.1f)   difference %.2f\n", what, bench::median(a), max_of(a),
                    bench::median(b), max_of(b), bench::median(b) - bench::median(a));
    };
    row("hover: text, layout, paint", small.hover, large.hover);
    row("leave", small.leave, large.leave);
    row("middle press, the panel's part", small.press, large.press);
    std::printf("\n");

    std::printf("%-44s %12s %12s %12s\n", "every item asked for (as a screen reader)", "first ms", "again ms",
                "heap MB");
    for (const size_t n : {100, 100000}) {
        QProcess self;
        self.start(QCoreApplication::applicationFilePath(), {"items", QString::number(n)});
        double first = 0, again = 0, grown = 0;
        if (!self.waitForFinished(120000) || self.exitCode() != 0 ||
            std::sscanf(self.readAllStandardOutput().constData(), "%lf %lf %lf", &first, &again, &grown) != 3) {
            std::fprintf(stderr, "bench_panel: the items run failed: %s\n", self.readAllStandardError().constData());
            return 1;
        }
        std::printf("%-44s %12.1f %12.1f %12.2f\n", qPrintable(QString("%1 entries").arg(n)), first, again, grown / 1e6);
    }
    return 0;
}
