#pragma once
// Strict GBK codec. The table is compiled in so Windows and Linux decode alike;
// the single byte 0x80 is not a character here (code page 936 maps it to the euro sign).

#include <stdexcept>
#include <string>
#include <string_view>

namespace vessik::gbk {

struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// GBK bytes to UTF-8. Throws Error naming the offset of the first invalid byte.
std::string decode(std::string_view gbk);

// UTF-8 to GBK bytes, the exact inverse of decode. Throws Error naming the first
// character GBK cannot hold (or the offset of invalid UTF-8).
std::string encode(std::string_view utf8);

}  // namespace vessik::gbk
