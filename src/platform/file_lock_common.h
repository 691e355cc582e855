#pragma once
// What the POSIX and the Windows lock share: the words of a lock held too long.

#include <chrono>
#include <string>

#include "platform/file_lock.h"

namespace vessik::platform::detail {

// A lock held too long: lock_held, or lock_held_by where the system can tell who holds it.
// The holder is its program's name and process id, either empty where not known.
FileError lock_held(const std::string& file, const std::string& lock, std::chrono::milliseconds wait,
                    const std::string& program = {}, const std::string& pid = {});

}  // namespace vessik::platform::detail
