// Test driver: adds and removes one marked entry of a list, over and over,
// so the kill test can stop it at any instant.
//
//   fault_rewriter <list> <log> [pairs]
//
// Before each rewrite it appends "add <path>" or "remove <path>" to <log>, so
// whoever kills it knows which rewrite may have been cut short. A single
// write(2) per line: once it returns, the line survives SIGKILL (the page cache
// belongs to the kernel), so no fsync is needed for this kind of crash.
// Without [pairs] it runs until killed.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "list/listfile.h"

namespace {

constexpr const char* kMark = "/kill/";

int g_log = -1;

void note(const std::string& op, const std::string& path) {
    const std::string line = op + " " + path + "\n";
    if (write(g_log, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        std::perror("fault_rewriter: log");
        std::exit(2);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: fault_rewriter <list> <log> [pairs]\n");
        return 2;
    }
    const std::string list = argv[1];
    g_log = open(argv[2], O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (g_log < 0) {
        std::perror("fault_rewriter: log");
        return 2;
    }
    const long pairs = argc > 3 ? std::atol(argv[3]) : -1;
    try {
        // A previous run may have been killed between its add and its remove.
        for (const auto& e : vessik::list::read_entries(list)) {
            if (e.file_path.rfind(kMark, 0) == 0) {
                note("remove", e.file_path);
                vessik::list::remove_path(e.file_path, list);
            }
        }
        const std::string prefix = kMark + std::to_string(getpid()) + "/";
        for (long i = 0; pairs < 0 || i < pairs; ++i) {
            const std::string path = prefix + std::to_string(i);
            note("add", path);
            vessik::list::add_path(path, list);
            note("remove", path);
            vessik::list::remove_path(path, list);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fault_rewriter: %s\n", e.what());
        return 1;
    }
    return 0;
}
