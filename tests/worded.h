#pragma once
// A failure as the user reads it: a Failure in the panel's words, anything else by what().

#include <QString>
#include <cstring>
#include <exception>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

#include "panel/failure_text.h"

inline QString worded(const std::exception& e) {
    if (const auto* failure = dynamic_cast<const vessik::Failure*>(&e)) return vessik::failure_text(*failure);
    return QString::fromUtf8(e.what());
}

// The system's own reason for a file that is not there, in the user's language:
// the C library's on POSIX, FormatMessage's on Windows.
inline QString missing_file_reason() {
#ifdef _WIN32
    wchar_t* text = nullptr;
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    if (!FormatMessageW(flags, nullptr, ERROR_FILE_NOT_FOUND, LANG_USER_DEFAULT, reinterpret_cast<wchar_t*>(&text), 0,
                        nullptr))
        FormatMessageW(flags, nullptr, ERROR_FILE_NOT_FOUND, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    const QString words = text ? QString::fromWCharArray(text).trimmed() : QString();
    if (text) LocalFree(text);
    return words;
#else
    return QString::fromLocal8Bit(std::strerror(ENOENT));
#endif
}
