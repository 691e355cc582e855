#pragma once
// Where a user's panels find each other: a place no other user can write to,
// so no one else can plant a lock or answer in a panel's name.

#include <memory>
#include <string>

#include "failure/boundary.h"
#include "failure/failure.h"

namespace vessik::platform {

struct PrivatePlace {
    std::string folder;         // for files: the user's own; empty where none can be trusted
    std::string server_prefix;  // a QLocalServer name starts with this: a path in folder, or a pipe name
    std::shared_ptr<const Failure> why;  // why folder is empty: its kind and arguments
    std::string problem;                 // the same, as the panel words it (failure/boundary.h)
};

// A place without a folder, for the reason given.
inline PrivatePlace refused_place(std::string server_prefix, FailureKind kind, std::vector<std::string> args) {
    auto why = std::make_shared<const Failure>(kind, std::move(args));
    return {"", std::move(server_prefix), why, message_of(*why)};
}

// On Linux XDG_RUNTIME_DIR where it is the user's own folder of mode 0700, else
// vessik in the user's cache folder (XDG_CACHE_HOME or ~/.cache) where that is
// theirs and closed to others' writes, else <temp>/vessik-<uid>; the folder is
// made 0700 if missing, and one found there that is a link, someone else's or
// open to others is refused. On Windows the user's own
// temp folder, and named pipes named for the user and the logon session.
PrivatePlace private_place();

#ifndef _WIN32
// runtime_dir: XDG_RUNTIME_DIR, null when unset; cache: the user's cache folder, empty for
// none; temp: the folder the last fallback goes in.
PrivatePlace private_place(const char* runtime_dir, const std::string& cache, const std::string& temp);
#endif

// Who runs this program, for names: the numeric user id; on Windows the user's SID.
std::string user_id();

enum class Found {
    nothing,     // no file of that name
    own_file,    // a regular file of this user's
    own_socket,  // a socket of this user's
    other,       // anything else: a link, a FIFO, a folder, someone else's
};

// What is at path, links not followed; opens nothing, so a FIFO cannot block.
Found found_at(const std::string& path);

}  // namespace vessik::platform
