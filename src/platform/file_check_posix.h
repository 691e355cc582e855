#pragma once
// What a file is on POSIX systems, for the rewrite, the lock and the reader: a
// regular file, whose links are the user's own or root's, and its owner kept.

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "platform/file_check.h"

namespace vessik::platform::detail {

// The system's words for errno `err`.
std::string reason(int err);

// What stands at a name, when it is not a regular file (see failure/failure.h).
std::string not_regular(mode_t mode);

// Opens `name` only when it is a regular file; else throws FileError `refusal` with
// `args` and what stands there. Without blocking: a FIFO that no one writes would
// hold the open for ever. -1 and errno when the open fails.
int open_regular(const char* name, int flags, FailureKind refusal, std::vector<std::string> args);

// A symbolic link is followed only when it is the user's own or root's, as the
// kernel's protected_symlinks rule has it in shared sticky folders: a member of a
// shared folder must not point the panel at another of the user's files. Every link
// on the way to the real file is held to it, a folder's link too: the user's own link
// into a shared folder is no safer than the link another member left there.
struct Resolved {
    std::filesystem::path path;  // the real file, no link left on the way
    struct stat st {};           // what was there (lstat); st_ino 0 when nothing
};

// Refused as a read or as a change of the file.
Resolved resolve_trusted(const std::string& file, bool reading);

// The real file behind symbolic links, so the links themselves stay in place.
std::filesystem::path target_of(const std::string& file);

FileStamp stamp_of(const struct stat& st);

// The new file takes the old one's owner and group; where only root could give it
// the owner, the group alone (any group the writer is in); where neither, it stays the writer's.
void keep_owner(int fd, const struct stat& old);

}  // namespace vessik::platform::detail
