// A drop of 100 paths onto a panel showing a 10,000-entry list, offscreen,
// against the 100 addition rewrites of that list alone: what labels and layout add.
//
//   bench_drop [ROUNDS]          the figures
//   bench_drop startup N         one start-up with N entries, to profile
//   bench_drop drop              one drop, to profile
// (under valgrind --tool=callgrind --collect-atstart=no, only that part is counted)
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLayout>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <memory>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif

#include "bench_util.h"
#include "panel/panel.h"
#include "platform/gbk.h"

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

    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    std::vector<double> startup, call, after, drop, rewrites, ratio;
    for (int r = 0; r < rounds; ++r) {
        bench::put(file, original);
        std::unique_ptr<QWidget> window;
        startup.push_back(bench::time_ms([&] { window = start(); }));
        call.push_back(bench::time_ms([&] { vessik::dragged_files(payload); }));
        after.push_back(bench::time_ms(settle));  // the relayout and repaint the drop leaves queued
        if (vessik::list::read_entries().size() != kListSize + kDropSize)
            throw std::runtime_error("the drop saved the wrong number of entries");
        window.reset();
        bench::put(file, original);
        rewrites.push_back(bench::time_ms([&] {
            for (const std::string& p : paths) vessik::list::add_path(p);
        }));
        drop.push_back(call.back() + after.back());
        ratio.push_back(drop.back() / rewrites.back());
    }
    std::printf("%-52s %9s\n", "offscreen, 10,000-entry list, median of rounds", "ms");
    std::printf("%-52s %9.1f\n", "panel start-up in process (made, filled, shown)", bench::median(startup));
    std::printf("%-52s %9.1f\n", "drop of 100 paths, total", bench::median(drop));
    std::printf("%-52s %9.1f\n", "  of which dragged_files itself", bench::median(call));
    std::printf("%-52s %9.1f\n", "  of which the layout and paint it leaves queued", bench::median(after));
    std::printf("%-52s %9.1f\n", "100 addition rewrites alone", bench::median(rewrites));
    std::printf("%-52s %9.2f\n", "drop / rewrites (median of per-round ratios)", bench::median(ratio));
    return 0;
}
