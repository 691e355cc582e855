#pragma once
// What a file is on Windows, for the rewrite, the lock and the reader: names in
// UTF-16, the system's words for an error, a regular file and the real one behind a link.

#include <string>

#include <windows.h>

#include "platform/file_check.h"

namespace vessik::platform::detail {

std::wstring wide(const std::string& s);
std::string narrow(const std::wstring& w);

// The system's own words for an error in the user's language, as the user would read
// them elsewhere; where Windows has no such words, its usual choice of language.
std::string reason(DWORD code);

struct Handle {
    HANDLE h = INVALID_HANDLE_VALUE;
    Handle() = default;
    explicit Handle(HANDLE v) : h(v) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool ok() const { return h != INVALID_HANDLE_VALUE; }
    void reset() {
        if (ok()) CloseHandle(h);
        h = INVALID_HANDLE_VALUE;
    }
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

FileStamp stamp_of_handle(HANDLE h);
FileStamp stamp_of_name(const std::wstring& name);

// What a handle is when it is not one of a regular file (see failure/failure.h), or
// empty when it is: a folder, or not a file on a disk at all (a pipe, a console, a device).
std::string not_regular(HANDLE h);

// A folder cannot be opened as a file at all; this names the reason where it is one.
bool is_folder(const std::wstring& name);

// The real file behind a link: the final path of what the name opens.
std::wstring real_name(const std::wstring& name);

}  // namespace vessik::platform::detail
