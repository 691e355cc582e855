// GBK codec on arbitrary bytes: whatever decodes encodes back to the same bytes,
// and whatever encodes decodes back to the same text.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "text/gbk.h"

namespace {
// Aborting makes the fuzzer keep the input as a crash, and no catch around a call can swallow it.
[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vessik::gbk;
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    std::string text;
    bool decoded = true;
    try {
        text = decode(in);
    } catch (const Error&) {
        // Refusing malformed bytes is allowed; the input still goes on to the second half, since
        // it may be valid text.
        decoded = false;
    }
    if (decoded) {
        try {
            if (encode(text) != in) broken("decode then encode changed the bytes");
        } catch (const Error& e) {
            std::fprintf(stderr, "%s\n", e.what());
            broken("decoded text does not encode");
        }
    }
    // The same bytes now play the text, so one input tries both directions.
    std::string bytes;
    try {
        bytes = encode(in);
    } catch (const Error&) {
        // Text that encode refuses leaves no bytes to check.
        return 0;
    }
    try {
        if (decode(bytes) != in) broken("encode then decode changed the text");
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        broken("encoded bytes do not decode");
    }
    return 0;
}
