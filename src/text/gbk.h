#pragma once
// Strict GBK codec. The table is compiled in so Windows and Linux decode alike;
// the single byte 0x80 is not a character here (code page 936 maps it to the euro sign).

#include <string>
#include <string_view>

#include "failure/failure.h"

namespace vessik::gbk {

// A gbk_* failure (failure/failure.h).
struct Error : Failure {
    using Failure::Failure;
};

// GBK bytes to UTF-8. Throws Error with the first invalid byte and its offset.
std::string decode(std::string_view gbk);

// UTF-8 to GBK bytes, the exact inverse of decode. Throws Error with the first
// character GBK cannot hold (or the offset of invalid UTF-8).
std::string encode(std::string_view utf8);

}  // namespace vessik::gbk
