// The list file: reading (all entries, and the paths alone as the panel reads
// them), and one removal and one addition rewrite, against
// the read of the same file and against expat alone on it; then a drop of 100
// paths (one add_paths) against one single-path add_path, with the system's
// flushes and again with every flush 10 ms longer (slow_flush preloaded).
#include <expat.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_util.h"

namespace {

// expat fed as read_entries feeds it, its handlers only counting elements: the floor for a read.
void XMLCALL count_start(void* n, const XML_Char*, const XML_Char**) { ++*static_cast<size_t*>(n); }
void XMLCALL count_end(void*, const XML_Char*) {}

void expat_alone(const std::string& file) {
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) throw std::runtime_error("cannot read " + file);
    XML_Parser p = XML_ParserCreateNS(nullptr, '\n');
    XML_SetReturnNSTriplet(p, 1);
    size_t elements = 0;
    XML_SetUserData(p, &elements);
    XML_SetElementHandler(p, count_start, count_end);
    constexpr int kChunk = 1 << 16;
    for (;;) {
        void* buf = XML_GetBuffer(p, kChunk);
        const auto got = static_cast<int>(std::fread(buf, 1, kChunk, f));
        const bool last = got < kChunk;
        if (XML_ParseBuffer(p, got, last) != XML_STATUS_OK) throw std::runtime_error("expat failed on " + file);
        if (last) break;
    }
    XML_ParserFree(p);
    std::fclose(f);
}

// What a rewrite's two flushes (the new list, then its folder) cost at this size,
// timed alone on a copy written the same way.
double flush_ms(const std::string& text) {
    const int fd = ::open("flush-probe", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw std::runtime_error("cannot write the flush probe");
    const double ms = bench::time_ms([&] {
        ::fsync(fd);
        const int d = ::open(".", O_RDONLY | O_DIRECTORY);
        ::fsync(d);
        ::close(d);
    });
    ::close(fd);
    ::unlink("flush-probe");
    return ms;
}

// A 100-path drop and a single addition onto lists of 100, 10,000 and 100,000
// entries, taking turns; the drop's goal is at most 1.2x the single addition.
void drops(double scale, const char* flushes) {
    std::printf("%8s %10s %10s %8s %6s   (flushes: %s)\n", "entries", "drop ms", "one ms", "x one", "<=1.2", flushes);
    const std::string file = vessik::list::kFileName;
    for (const size_t n : {size_t{100}, size_t{10000}, size_t{100000}}) {
        const std::string original = vessik::list::serialize(bench::entries_of(n));
        std::vector<std::string> dropped;
        for (size_t i = 0; i < 100; ++i) dropped.push_back(bench::path_for(n + 1 + i));
        const int reps = std::max(3, static_cast<int>(scale * (n <= 100 ? 100 : n <= 10000 ? 40 : 11)));
        std::vector<double> drop, one;
        for (int r = 0; r < reps; ++r) {
            bench::put(file, original);
            drop.push_back(bench::time_ms([&] { vessik::list::add_paths(dropped, file); }));
            bench::put(file, original);
            one.push_back(bench::time_ms([&] { vessik::list::add_path(dropped.front(), file); }));
        }
        const double d = bench::median(drop), o = bench::median(one);
        std::printf("%8zu %10.3f %10.3f %8.2f %6s\n", n, d, o, d / o, d / o <= 1.2 ? "yes" : "no");
    }
}

long minor_faults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    // bench_list --write N FILE: the list the start-up runs read.
    if (argc == 4 && std::string(argv[1]) == "--write") {
        bench::put(argv[3], vessik::list::serialize(bench::entries_of(std::strtoul(argv[2], nullptr, 10))));
        return 0;
    }
    // bench_list --once read_entries|read_list|expat FILE: one read alone, for
    // callgrind (valgrind --tool=callgrind bench_list --once ...) to count.
    if (argc == 4 && std::string(argv[1]) == "--once") {
        const std::string what = argv[2];
        if (what == "read_entries") return vessik::list::read_entries(argv[3]).empty();
        if (what == "read_list") return vessik::list::read_list(argv[3]).paths.empty();
        if (what == "expat") return expat_alone(argv[3]), 0;
        return 2;
    }
    // bench_list --drops SCALE: the drop figures alone, for the run with slow flushes.
    const bool drops_only = argc == 3 && std::string(argv[1]) == "--drops";
    // A smaller run for a quick look: bench_list 0.2
    const double scale = drops_only ? std::atof(argv[2]) : argc > 1 ? std::atof(argv[1]) : 1.0;
    const fs::path dir = fs::temp_directory_path() / ("vessik-bench-list-" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::current_path(dir);
    const std::string file = vessik::list::kFileName;
    if (drops_only) {
        drops(scale, "each 10 ms longer");
        fs::current_path(fs::temp_directory_path());
        fs::remove_all(dir);
        return 0;
    }

    std::printf("%8s %8s %9s %9s %8s %9s %10s %8s %9s %8s %9s %7s %9s %7s %9s\n", "entries", "KiB", "read ms",
                "read MB/s", "read pf", "expat ms", "expat MB/s", "x expat", "paths ms", "x expat", "remove ms",
                "x read", "add ms", "x read", "flush ms");
    for (const size_t n : {size_t{100}, size_t{10000}, size_t{100000}}) {
        const std::string original = vessik::list::serialize(bench::entries_of(n));
        bench::put(file, original);
        const int reps = std::max(3, static_cast<int>(scale * (n <= 100 ? 500 : n <= 10000 ? 60 : 11)));
        std::vector<double> read, faults, expat, paths, remove, add, flush;
        const std::string middle = bench::path_for(n / 2);
        const std::string fresh = bench::path_for(n + 1);
        size_t got = 0;
        // Side by side: each round takes one of each, so load drift falls on all alike.
        for (int r = 0; r < reps; ++r) {
            const long pf = minor_faults();
            read.push_back(bench::time_ms([&] { got = vessik::list::read_entries(file).size(); }));
            faults.push_back(static_cast<double>(minor_faults() - pf));
            if (got != n) throw std::runtime_error("read the wrong number of entries");
            expat.push_back(bench::time_ms([&] { expat_alone(file); }));
            // What the panel reads: the paths alone, into one buffer.
            paths.push_back(bench::time_ms([&] { got = vessik::list::read_list(file).paths.size(); }));
            if (got != n) throw std::runtime_error("read the wrong number of paths");
            remove.push_back(bench::time_ms([&] { vessik::list::remove_path(middle, file); }));
            bench::put(file, original);
            add.push_back(bench::time_ms([&] { vessik::list::add_path(fresh, file); }));
            bench::put(file, original);
            flush.push_back(flush_ms(original));
        }
        const double mb = original.size() / 1e6;
        const double rd = bench::median(read), ex = bench::median(expat), pa = bench::median(paths);
        const double rm = bench::median(remove), ad = bench::median(add);
        std::printf("%8zu %8.0f %9.3f %9.1f %8.0f %9.3f %10.1f %8.2f %9.3f %8.2f %9.3f %7.2f %9.3f %7.2f %9.3f\n", n,
                    original.size() / 1024.0, rd, mb / (rd / 1e3), bench::median(faults), ex, mb / (ex / 1e3), rd / ex,
                    pa, pa / ex, rm, rm / rd, ad, ad / rd, bench::median(flush));
    }
    std::printf("\n");
    drops(scale, "the system's");
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(dir);
    std::fflush(stdout);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string again = "LD_PRELOAD='" VESSIK_SLOW_FLUSH "' '" + self + "' --drops " + std::to_string(scale);
    std::printf("\n");
    std::fflush(stdout);
    if (std::system(again.c_str()) != 0) std::printf("the run with slow flushes failed\n");
    return 0;
}
