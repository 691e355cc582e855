#pragma once
// What a file is: which file and which version of it a name stands for, and the
// failures of a file. Plain C++, no Qt; each system's file_check_*.cpp supplies it.

#include <string>

#include "failure/failure.h"

namespace vessik::platform {

// A failure of a file (failure/failure.h): cannot_read, lock_held...
struct FileError : Failure {
    using Failure::Failure;
};

// Which file a name stands for and which version of it: the device and file
// number (on Windows the volume serial and file index), the size and the times.
struct FileStamp {
    bool exists = false;
    unsigned long long device = 0, inode = 0, size = 0;
    long long modified_ns = 0, changed_ns = 0;
    bool operator==(const FileStamp& o) const {
        return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
               modified_ns == o.modified_ns && changed_ns == o.changed_ns;
    }
    bool operator!=(const FileStamp& o) const { return !(*this == o); }
};

// The stamp of the file behind `file` now, links followed; exists is false when there is none.
FileStamp file_stamp(const std::string& file);

}  // namespace vessik::platform
