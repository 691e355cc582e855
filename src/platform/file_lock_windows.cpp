// The lock of a rewrite on Windows: LockFileEx on a lock file beside the real file.
#include <algorithm>
#include <filesystem>
#include <thread>

#include "platform/file_check_windows.h"
#include "platform/file_lock_common.h"

namespace fs = std::filesystem;

namespace vessik::platform {

using detail::Handle;
using detail::is_folder;
using detail::kShareAll;
using detail::narrow;
using detail::not_regular;
using detail::real_name;
using detail::reason;
using detail::wide;

namespace {

// Polls for a lock, more slowly as the wait goes on. [quirk: wine] A wait with a
// time limit, an overlapped LockFileEx, is not there under wine.
template <typename Try>
bool poll_until(std::chrono::milliseconds wait, Try try_once) {
    using namespace std::chrono;
    const auto until = steady_clock::now() + wait;
    auto pause = milliseconds(1);
    for (;;) {
        if (try_once()) return true;
        if (steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, milliseconds(16));
    }
}

}  // namespace

FileLock::FileLock(const std::string& file, std::chrono::milliseconds wait) : handle_(INVALID_HANDLE_VALUE) {
    const fs::path target(real_name(wide(file)));
    const fs::path lock = target.parent_path() / fs::u8path(lock_name_of(narrow(target.filename().wstring())));
    const std::string lock_name = narrow(lock.filename().wstring());
    Handle h(CreateFileW(lock.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_HIDDEN, nullptr));
    // Either access will do for the lock: a lock made by another user of a shared list still serves.
    if (!h.ok() && GetLastError() == ERROR_ACCESS_DENIED)
        h.h = CreateFileW(lock.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    if (!h.ok()) {
        const DWORD e = GetLastError();
        if (is_folder(lock.wstring())) throw FileError(FailureKind::lock_not_regular, {file, lock_name, "folder"});
        throw FileError(FailureKind::cannot_lock, {file, lock_name, reason(e)});
    }
    if (const std::string what = not_regular(h.h); !what.empty())
        throw FileError(FailureKind::lock_not_regular, {file, lock_name, what});
    DWORD err = ERROR_SUCCESS;
    const bool got = poll_until(wait, [&] {
        OVERLAPPED at{};
        if (LockFileEx(h.h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return true;
        if (GetLastError() != ERROR_LOCK_VIOLATION && GetLastError() != ERROR_IO_PENDING) err = GetLastError();
        return err != ERROR_SUCCESS;
    });
    if (err != ERROR_SUCCESS) throw FileError(FailureKind::cannot_lock, {file, lock_name, reason(err)});
    // Windows does not say who holds a lock.
    if (!got) throw detail::lock_held(file, lock_name, wait);
    handle_ = h.h;
    h.h = INVALID_HANDLE_VALUE;
}

// Closing the handle lets go of its lock.
FileLock::~FileLock() { CloseHandle(handle_); }

}  // namespace vessik::platform
