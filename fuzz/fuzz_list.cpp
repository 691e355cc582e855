// Reads arbitrary bytes as a list, in one piece from memory and from a file in
// pieces as the program reads it. Besides the sanitizers' checks: a failure is
// an Error naming the file, the pieces never change what is read or whether it
// fails, and what was read writes back to the same entries.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "list/listfile.h"

namespace {
using namespace vessik::list;

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

// What a read gives: the entries, or the failure's message.
struct Outcome {
    std::vector<Entry> entries;
    std::optional<std::string> failure;
};

template <typename Read>
Outcome outcome_of(const std::string& name, Read read) {
    Outcome o;
    try {
        o.entries = read();
    } catch (const Error& e) {
        if (e.args().empty() || e.args()[0] != name) broken("the failure does not name the file");
        o.failure = e.what();
    }
    return o;
}

// One file per fuzzing process, in memory where the system offers it.
const std::string& scratch_file() {
    static const std::string path = [] {
        namespace fs = std::filesystem;
        const fs::path dir = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        return (dir / ("vessik-fuzz-" + std::to_string(getpid()) + ".xml")).string();
    }();
    return path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Outcome whole = outcome_of("fuzz.xml", [&] {
        return parse_entries(reinterpret_cast<const char*>(data), size, "fuzz.xml");
    });

    const std::string& file = scratch_file();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) broken("cannot write the scratch file");
    }
    // One piece size per input, from its length, so that mutations try them
    // all: every third input is read in the program's own size (whole, as most
    // lists are), the others in pieces of 1 to 31 bytes, across tokens and characters.
    const size_t chunk = size % 3 == 0 ? kReadChunk : 1 + size % 31;
    const Outcome read = outcome_of(file, [&] { return read_entries(file, chunk); });
    // Where it fails and why may differ: with more of the text at hand the
    // library can tell a broken token from junk after the document.
    if (read.entries != whole.entries || read.failure.has_value() != whole.failure.has_value()) {
        std::fprintf(stderr, "in one piece: %s\nin pieces of %zu: %s\n", whole.failure.value_or("entries").c_str(),
                     chunk, read.failure.value_or("entries").c_str());
        broken("reading in pieces differs from reading in one");
    }
    std::remove(file.c_str());
    if (whole.failure) return 0;

    const std::string text = serialize(whole.entries);
    std::vector<Entry> again;
    try {
        again = parse_entries(text.data(), text.size(), "fuzz.xml");
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        broken("a written list does not read back");
    }
    if (again != whole.entries) broken("a written list reads back different entries");
    if (serialize(again) != text) broken("writing the same entries twice differs");
    return 0;
}
