// Reads arbitrary bytes as a list. Besides the sanitizers' checks: a failure is
// an Error naming the file, and what was read writes back to the same entries.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "list/listfile.h"

namespace {
[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vessik::list;
    std::vector<Entry> entries;
    try {
        entries = parse_entries(reinterpret_cast<const char*>(data), size, "fuzz.xml");
    } catch (const Error& e) {
        if (std::strncmp(e.what(), "fuzz.xml ", 9) != 0) broken("the failure does not name the file");
        return 0;
    }
    const std::string text = serialize(entries);
    std::vector<Entry> again;
    try {
        again = parse_entries(text.data(), text.size(), "fuzz.xml");
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        broken("a written list does not read back");
    }
    if (again != entries) broken("a written list reads back different entries");
    if (serialize(again) != text) broken("writing the same entries twice differs");
    return 0;
}
