#pragma once
// Putting a new text in place of a file, whole or not at all. Plain C++: the list
// file uses it, and it knows nothing of Qt. Its lock is platform/file_lock.h.

#include <functional>
#include <optional>
#include <string>

#include "platform/file_check.h"

namespace vessik::platform {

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
