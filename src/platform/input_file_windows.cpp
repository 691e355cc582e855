// Reading a file on Windows, shared with every other reader, writer and remover.
#include <algorithm>

#include "platform/file_check_windows.h"
#include "platform/input_file.h"

namespace vessik::platform {

using detail::is_folder;
using detail::kShareAll;
using detail::not_regular;
using detail::reason;
using detail::stamp_of_handle;
using detail::wide;

InputFile::InputFile(const std::string& file)
    : name_(file),
      handle_(CreateFileW(wide(file).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                          FILE_FLAG_SEQUENTIAL_SCAN, nullptr)) {
    if (handle_ == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        if (is_folder(wide(file))) throw FileError(FailureKind::read_not_regular, {file, "folder"});
        throw FileError(FailureKind::cannot_read, {file, reason(e)});
    }
    if (const std::string what = not_regular(handle_); !what.empty()) {
        CloseHandle(handle_);
        throw FileError(FailureKind::read_not_regular, {file, what});
    }
}

InputFile::~InputFile() { CloseHandle(handle_); }

size_t InputFile::read(char* buffer, size_t size) {
    size_t done = 0;
    while (done < size) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(handle_, buffer + done, chunk, &got, nullptr))
            throw FileError(FailureKind::cannot_read, {name_, reason(GetLastError())});
        if (got == 0) break;
        done += got;
    }
    return done;
}

FileStamp InputFile::stamp() const { return stamp_of_handle(handle_); }

}  // namespace vessik::platform
