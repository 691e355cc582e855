// The parts of the lock that do not depend on the system; file_lock_posix.cpp and
// file_lock_windows.cpp hold the rest.
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "platform/file_lock_common.h"

namespace fs = std::filesystem;

namespace vessik::platform {
namespace {

constexpr std::string_view kLockTail = ".vessik.lock";

std::string seconds(std::chrono::milliseconds wait) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(wait.count()) / 1000.0);
    return text;
}

}  // namespace

FileError detail::lock_held(const std::string& file, const std::string& lock, std::chrono::milliseconds wait,
                            const std::string& program, const std::string& pid) {
    if (pid.empty()) return FileError(FailureKind::lock_held, {file, lock, seconds(wait)});
    if (program.empty()) return FileError(FailureKind::lock_held_by_process, {file, lock, seconds(wait), pid});
    return FileError(FailureKind::lock_held_by, {file, lock, seconds(wait), program, pid});
}

std::string lock_name_of(const std::string& file) {
    return "." + fs::u8path(file).filename().u8string() + std::string(kLockTail);
}

}  // namespace vessik::platform
