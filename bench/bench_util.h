/*
 * Times callables on the steady clock, reduces the samples to a median and writes test lists whose
 * paths depend only on their index, so a benchmark can name an entry again without keeping the
 * list.
 */
#pragma once
// Clocks, medians and made-up lists shared by the benchmarks.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "list/listfile.h"

namespace bench {

inline double now_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

template <class F>
double time_ms(F&& f) {
    const double t = now_ms();
    f();
    return now_ms() - t;
}

// Sorts its own copy, so the caller's samples stay in round order; {9, 1, 4, 2} gives (2 + 4) / 2
// = 3.
inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A plausible path, UTF-8: mostly ASCII, a GBK-encodable folder name, now and then an ampersand.
inline std::string path_for(size_t i) {
    std::string p = "/home/user/\xE6\x96\x87\xE6\xA1\xA3/project " + std::to_string(i % 97);
    // So 13 ends in "project 13/R&D/report 13.txt", and 100 in "project 3/report 100.txt".
    if (i % 10 == 3) p += "/R&D";
    return p + "/report " + std::to_string(i) + ".txt";
}

inline std::vector<vessik::list::Entry> entries_of(size_t n) {
    std::vector<vessik::list::Entry> out;
    out.reserve(n);
    // Ids count from 1 but paths from 0, so path_for(n) is the first path not in the list.
    for (size_t i = 0; i < n; ++i) out.push_back({std::to_string(i + 1), path_for(i)});
    return out;
}

inline void put(const std::string& file, const std::string& bytes) {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    // Buffered bytes may fail only at fclose, so its result counts too.
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0)
        throw std::runtime_error("cannot write " + file);
}

}  // namespace bench
