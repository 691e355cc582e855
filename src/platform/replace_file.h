#pragma once
// Putting a new text in place of a file, whole or not at all, and the lock that
// keeps two writers of one file from undoing each other. Plain C++: the list file
// uses it, and it knows nothing of Qt.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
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

// Replaces the content of the existing file `file` (a symbolic link keeps
// pointing at it) with `text`, whose "\n" line ends become the platform's. The
// new text is flushed to disk before it takes the old one's place, and the
// file keeps its permissions, owner and group where the system allows (on
// Windows its attributes and access rights).
// `still_current`, when given, is asked just before the new file takes the old
// one's place; when it says no, nothing changes and the result is empty.
// Returns the stamp of the file it wrote.
// On failure the old content stays and no temporary file is left; throws
// FileError naming `file` and the reason. Leftovers of earlier rewrites are
// cleared only when no one holds them.
std::optional<FileStamp> replace_file(const std::string& file, const std::string& text,
                                      const std::function<bool()>& still_current = {});

// What a temporary file of replace_file for `file` is called: the one name
// pattern its leftovers are recognised by.
bool is_temporary_of(const std::string& file, const std::string& name);

// For tests only.
namespace testing {
// The system calls of a rewrite, by what each one does.
enum class Step {
    write,           // the new text into the temporary file
    flush,           // fsync, FlushFileBuffers: the new text onto the disk
    rename,          // POSIX: the temporary file over the list
    flush_folder,    // POSIX: the rename onto the disk
    rename_posix,    // Windows: through the handle, with POSIX semantics
    rename_plain,    // Windows: through the handle, without them
    move_by_name,    // Windows: MoveFileExW, where no rename through a handle is there
    make_room,       // Windows, in place: the list made as long as the new text
    write_in_place,  // Windows, in place: the new text over the old
};
// Asked before each step: 0 lets it run; anything else makes it fail with that
// error code (errno on POSIX, a Windows error code on Windows) as if the system
// had returned it.
extern int (*before_step)(Step step);
}  // namespace testing

}  // namespace vessik::platform
