/*
 * Strict decoding of one character per call: the first byte sets the length and the range allowed
 * for the second, so bad forms are refused before any value is returned.
 */
#include "text/utf8.h"

namespace vessik::utf8 {

char32_t next(std::string_view s, std::size_t& pos) noexcept {
    // The caller must make sure pos is below s.size().
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int extra;
    char32_t cp;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the first continuation byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        extra = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        extra = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;  // overlong
        if (b0 == 0xED) hi = 0x9F;  // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        extra = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;  // overlong
        if (b0 == 0xF4) hi = 0x8F;  // past U+10FFFF
    } else {
        return kInvalid;
    }
    // With pos inside s this subtraction cannot wrap.
    if (s.size() - pos - 1 < static_cast<std::size_t>(extra)) return kInvalid;
    for (int i = 1; i <= extra; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + i]);
        if (b < (i == 1 ? lo : 0x80) || b > (i == 1 ? hi : 0xBF)) return kInvalid;
        // E4 B8 AD: 0x4, then 0x138, then 0x4E2D.
        cp = (cp << 6) | (b & 0x3F);
    }
    pos += extra + 1;
    return cp;
}

}  // namespace vessik::utf8
