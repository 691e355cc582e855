#pragma once
// Reading a file that others may still write, rename or delete meanwhile.

#include <cstddef>
#include <string>

#include "platform/file_check.h"

namespace vessik::platform {

// A file open for reading that others may still write, rename or delete meanwhile.
class InputFile {
public:
    // Throws FileError cannot_read (the file, the reason), also when it is not a regular
    // file (read_not_regular) and, on POSIX, when it is a symbolic link of a user other
    // than this one and root.
    explicit InputFile(const std::string& file);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    // Up to `size` bytes; fewer only at the end. Throws FileError.
    size_t read(char* buffer, size_t size);
    // The version of the file this handle reads, wherever its name now points.
    FileStamp stamp() const;

private:
    std::string name_;
#ifdef _WIN32
    void* handle_;
#else
    int fd_;
#endif
};

}  // namespace vessik::platform
