// Test driver: one more writer of a shared list, as a second panel would be.
//
//   list_writer add <list> <prefix> <rounds> <per-round>   rounds of one add_paths of
//                                                          <prefix>/<round>/<i>, i < per-round
//   list_writer remove <list> <path>...                    one remove_path per path
//
// Prints the number of rewrites and the longest one (lock wait included) and exits 0;
// on the first failure prints it, as the panel words it, and exits 1.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "panel/failure_text.h"

#include "list/listfile.h"

int main(int argc, char** argv) {
    using Clock = std::chrono::steady_clock;
    const std::string mode = argc > 2 ? argv[1] : "";
    if (!((mode == "add" && argc == 6) || (mode == "remove" && argc >= 3))) {
        std::fprintf(stderr, "usage: list_writer add <list> <prefix> <rounds> <per-round>\n"
                             "       list_writer remove <list> <path>...\n");
        return 2;
    }
    const std::string list = argv[2];
    double longest_ms = 0;
    int rewrites = 0;
    auto timed = [&](auto&& rewrite) {
        const auto t0 = Clock::now();
        rewrite();
        longest_ms = std::max(longest_ms, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        ++rewrites;
    };
    // The writers of the stress test queue for the lock far longer than a panel waits
    // (more than a second each under load): what is tested is that none loses a change.
    vessik::list::testing::lock_wait = std::chrono::seconds(60);
    try {
        if (mode == "add") {
            const long rounds = std::atol(argv[4]), per_round = std::atol(argv[5]);
            for (long r = 0; r < rounds; ++r) {
                std::vector<std::string> paths;
                for (long i = 0; i < per_round; ++i)
                    paths.push_back(std::string(argv[3]) + "/" + std::to_string(r) + "/" + std::to_string(i));
                timed([&] { vessik::list::add_paths(paths, list); });
            }
        } else {
            for (int i = 3; i < argc; ++i) timed([&] { vessik::list::remove_path(argv[i], list); });
        }
    } catch (const std::exception& e) {
        const auto* failure = dynamic_cast<const vessik::Failure*>(&e);
        std::fprintf(stderr, "list_writer %s: %s\n", mode.c_str(),
                     failure ? vessik::failure_text(*failure).toUtf8().constData() : e.what());
        return 1;
    }
    std::printf("list_writer %s: %d rewrites, the longest %.1f ms\n", mode.c_str(), rewrites, longest_ms);
    return 0;
}
