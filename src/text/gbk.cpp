#include "text/gbk.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "text/gbk_table.h"
#include "text/utf8.h"

namespace vessik::gbk {
namespace {

using detail::kTable;
using detail::kTrailCount;

std::string hexByte(unsigned char b) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", b);
    return buf;
}

std::string codePoint(char32_t cp) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
    return buf;
}

bool isLead(unsigned char b) { return b >= detail::kLeadFirst && b <= detail::kLeadLast; }

// 0x7F sits inside the trail range but is never a trail byte.
bool isTrail(unsigned char b) { return b >= detail::kTrailFirst && b <= detail::kTrailLast && b != 0x7F; }

// The index is unchecked, so both bytes must already lie in the table's ranges. Each lead byte has
// a row of kTrailCount entries.
std::uint16_t lookup(unsigned char lead, unsigned char trail) {
    return kTable[(lead - detail::kLeadFirst) * kTrailCount + (trail - detail::kTrailFirst)];
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        // U+00B7 gives 0xC0 | 2 = 0xC2, then 0x80 | 0x37 = 0xB7.
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        // The table holds BMP code points only.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

char32_t readUtf8(std::string_view s, std::size_t& pos) {
    const std::size_t start = pos;
    const char32_t cp = utf8::next(s, pos);
    if (cp == utf8::kInvalid)
        throw Error(FailureKind::gbk_invalid_utf8,
                    {std::to_string(start), hexByte(static_cast<unsigned char>(s[start]))});
    return cp;
}

// (code point, GBK code) sorted by code point; built once, on first encode.
const std::vector<std::pair<std::uint16_t, std::uint16_t>>& reverseTable() {
    static const auto table = [] {
        std::vector<std::pair<std::uint16_t, std::uint16_t>> v;
        v.reserve(22000);
        for (unsigned lead = detail::kLeadFirst; lead <= detail::kLeadLast; ++lead)
            for (unsigned trail = detail::kTrailFirst; trail <= detail::kTrailLast; ++trail)
                if (const auto cp = lookup(lead, trail))
                    v.emplace_back(cp, static_cast<std::uint16_t>(lead << 8 | trail));
        // Pairs sort by code point first, the order encode's binary search needs; should a code
        // point occur twice, the lower GBK code comes first and is the one found.
        std::sort(v.begin(), v.end());
        return v;
    }();
    return table;
}

}  // namespace

std::string decode(std::string_view gbk) {
    std::string out;
    out.reserve(gbk.size() * 3 / 2);
    for (std::size_t i = 0; i < gbk.size(); ++i) {
        const auto b = static_cast<unsigned char>(gbk[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            continue;
        }
        if (!isLead(b))
            throw Error(FailureKind::gbk_invalid_byte, {hexByte(b), std::to_string(i)});
        if (i + 1 == gbk.size())
            throw Error(FailureKind::gbk_no_trail, {hexByte(b), std::to_string(i)});
        const auto t = static_cast<unsigned char>(gbk[i + 1]);
        if (!isTrail(t))
            throw Error(FailureKind::gbk_invalid_trail, {hexByte(t), std::to_string(i + 1), hexByte(b)});
        const std::uint16_t cp = lookup(b, t);
        if (cp == 0)
            throw Error(FailureKind::gbk_unassigned, {hexByte(b), hexByte(t), std::to_string(i)});
        appendUtf8(out, cp);
        ++i;
    }
    return out;
}

std::string encode(std::string_view utf8) {
    const auto& rev = reverseTable();
    std::string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const std::size_t start = pos;
        const char32_t cp = readUtf8(utf8, pos);
        if (cp < 0x80) {
            out += static_cast<char>(cp);
            continue;
        }
        auto it = rev.end();
        if (cp <= 0xFFFF) {
            it = std::lower_bound(rev.begin(), rev.end(), static_cast<std::uint16_t>(cp),
                                  [](const auto& entry, std::uint16_t key) { return entry.first < key; });
            if (it != rev.end() && it->first != cp) it = rev.end();
        }
        if (it == rev.end())
            throw Error(FailureKind::gbk_unencodable,
                        {std::string(utf8.substr(start, pos - start)), codePoint(cp), std::to_string(start)});
        out += static_cast<char>(it->second >> 8);
        out += static_cast<char>(it->second & 0xFF);
    }
    return out;
}

}  // namespace vessik::gbk
