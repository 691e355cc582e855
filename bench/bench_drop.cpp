// A drop of 100 paths onto a panel showing 100, 10,000 and 100,000 entries,
// offscreen, against one single-path addition rewrite of the same list: a drop
// is one save. And how soon a panel shows a list another program renamed over
// its own.
//
//   bench_drop [ROUNDS]          the figures
//   bench_drop startup N         one start-up with N entries, to profile
//   bench_drop drop              one drop, to profile
//   bench_drop one_panel         what the one-panel check and the server cost at
//                                start-up, in a fresh folder (run it in a fresh process)
// (under valgrind --tool=callgrind --collect-atstart=no, only that part is counted)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLayout>
#include <QTemporaryDir>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif

#include "bench_util.h"
#include "panel/one_panel.h"
#include "panel/panel.h"
#include "text/gbk.h"

namespace {

constexpr size_t kListSize = 10000;
constexpr size_t kDropSize = 100;

void settle() {
    vessik::panel()->layout()->activate();
    QCoreApplication::processEvents();
}

std::unique_ptr<QWidget> start() {
    auto window = vessik::make_panel();
    vessik::Readxml();
    vessik::start_following();
    window->show();
    settle();
    return window;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int qt_argc = 1;
    QApplication app(qt_argc, argv);
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    QFile::copy(VESSIK_SOURCE_DIR "/resources/1.ico", "1.ico");
    const std::string file = vessik::list::kFileName;

    if (argc > 1 && std::strcmp(argv[1], "one_panel") == 0) {
        bool first = false;
        const double check = bench::time_ms([&] { first = vessik::first_panel_here(); });
        QWidget window;
        const double serve = bench::time_ms([&] { vessik::serve_later_starts(window); });
        if (!first) throw std::runtime_error("another panel holds this new folder");
        std::printf("%.3f %.3f\n", check, serve);
        return 0;
    }

    if (argc > 2 && std::strcmp(argv[1], "startup") == 0) {
        bench::put(file, vessik::list::serialize(bench::entries_of(std::strtoul(argv[2], nullptr, 10))));
        std::unique_ptr<QWidget> window;
        CALLGRIND_TOGGLE_COLLECT;
        const double ms = bench::time_ms([&] { window = start(); });
        CALLGRIND_TOGGLE_COLLECT;
        std::printf("start-up in process: %.1f ms\n", ms);
        return 0;
    }

    const std::string original = vessik::list::serialize(bench::entries_of(kListSize));
    vessik::platform::DropPayload payload;
    std::vector<std::string> paths;
    for (size_t i = 0; i < kDropSize; ++i) {
        paths.push_back(bench::path_for(kListSize + i));
        payload.push_back(vessik::gbk::encode(paths.back()));
    }

    if (argc > 1 && std::strcmp(argv[1], "drop") == 0) {
        bench::put(file, original);
        auto window = start();
        CALLGRIND_TOGGLE_COLLECT;
        const double ms = bench::time_ms([&] { vessik::dragged_files(payload); });
        const double after = bench::time_ms(settle);
        CALLGRIND_TOGGLE_COLLECT;
        std::printf("drop: %.1f ms, then layout and paint: %.1f ms\n", ms, after);
        return 0;
    }

    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::printf("%-34s %9s %9s %9s %9s %8s\n", "offscreen, median of rounds", "entries", "drop ms", "paint ms",
                "1 add ms", "ratio");
    for (size_t n : {size_t(100), size_t(10000), size_t(100000)}) {
        const std::string list = vessik::list::serialize(bench::entries_of(n));
        std::vector<double> call, after, one, ratio;
        for (int r = 0; r < rounds; ++r) {
            // Both on a panel showing the list, so both find the same process and file.
            bench::put(file, list);
            auto window = start();
            one.push_back(bench::time_ms([&] { vessik::list::add_path(paths.front()); }));
            window.reset();
            bench::put(file, list);
            window = start();
            call.push_back(bench::time_ms([&] { vessik::dragged_files(payload); }));
            after.push_back(bench::time_ms(settle));  // the relayout and repaint the drop leaves queued
            if (vessik::list::read_entries().size() != n + kDropSize)
                throw std::runtime_error("the drop saved the wrong number of entries");
            window.reset();
            ratio.push_back((call.back() + after.back()) / one.back());
        }
        std::printf("%-34s %9zu %9.1f %9.1f %9.1f %7.2fx\n", "drop of 100 paths / one addition", n,
                    bench::median(call), bench::median(after), bench::median(one), bench::median(ratio));
    }
    std::printf("goal: a drop of 100 paths costs at most 1.2x one single-path addition\n\n");

    // Another program renames a new list over the panel's: how long until the panel shows it.
    std::vector<double> delays;
    for (int r = 0; r < rounds; ++r) {
        bench::put(file, vessik::list::serialize(bench::entries_of(10)));
        auto window = start();
        bench::put("new.xml", vessik::list::serialize(bench::entries_of(11)));
        if (std::rename("new.xml", file.c_str()) != 0) throw std::runtime_error("cannot rename new.xml over the list");
        const auto rows = [] { return vessik::panel()->layout()->count(); };
        const int before = rows();
        QElapsedTimer t;
        t.start();
        while (rows() == before && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        delays.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    std::printf("%-52s %9.1f ms, slowest %.1f ms (goal: at most 300)\n", "a list renamed over the panel's shown after, median",
                bench::median(delays), *std::max_element(delays.begin(), delays.end()));
    return 0;
}
