#pragma once
// The lock that keeps two writers of one file from undoing each other.

#include <chrono>
#include <string>

#include "platform/file_check.h"

namespace vessik::platform {

// The lock that every rewrite of `file` holds for its whole length: an advisory lock
// (flock on POSIX, LockFileEx on Windows) on ".<name>.vessik.lock" beside the real
// file behind any symbolic link. The lock file stays: removing it would let two
// writers lock two different files of that name.
class FileLock {
public:
    // Waits up to `wait` for another holder to let go, then throws FileError lock_held
    // (the file, the lock file, the seconds), lock_held_by with the holder where the
    // system tells. A lock file that is not a regular
    // file is refused.
    FileLock(const std::string& file, std::chrono::milliseconds wait);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
#ifdef _WIN32
    void* handle_;
#else
    int fd_;
#endif
};

// The name of the lock file of `file` ("default.xml" -> ".default.xml.vessik.lock").
std::string lock_name_of(const std::string& file);

}  // namespace vessik::platform
