#pragma once
#include <cstddef>
#include <string_view>

namespace vessik::utf8 {

// Reads the character at pos and moves pos past it. Returns kInvalid, pos
// unmoved, for an overlong form, a surrogate, a value past U+10FFFF, a stray
// continuation byte or a sequence cut short.
inline constexpr char32_t kInvalid = 0xFFFFFFFF;
char32_t next(std::string_view s, std::size_t& pos) noexcept;

}  // namespace vessik::utf8
