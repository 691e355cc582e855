/*
 * Finds a folder that only the current user may enter, and tells what stands at a path. The one
 * without arguments passes the environment to the other private_place, which takes the runtime
 * folder if own_private_folder accepts it and otherwise makes or reuses a per-user folder under
 * the temporary one. Failure comes back as text in the third field, with the first two empty.
 */
#include "platform/private_place.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vessik::platform {

namespace {

// The user's own folder that no one else may enter: not a link, theirs, 0700.
bool own_private_folder(const std::string& path, std::string& why) {
    struct stat st {};
    // lstat looks at the name itself; stat would follow a link, and the S_ISLNK test below could
    // not catch it.
    if (lstat(path.c_str(), &st) != 0) {
        why = path + ": " + std::strerror(errno);
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        why = path + " is a symbolic link";
    } else if (!S_ISDIR(st.st_mode)) {
        why = path + " is not a folder";
    } else if (st.st_uid != getuid()) {
        why = path + " belongs to another user";
    } else if ((st.st_mode & 07777) != 0700) {
        // The mask keeps the set-ID and sticky bits, so 02700 is refused just as 0755 is.
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        why = path + " has mode " + mode + ", not 0700";
    } else {
        return true;
    }
    return false;
}

}  // namespace

std::string user_id() { return std::to_string(getuid()); }

PrivatePlace private_place(const char* runtime_dir, const std::string& temp) {
    std::string why;
    if (runtime_dir && runtime_dir[0] == '/') {
        std::string folder = runtime_dir;
        // With a trailing slash lstat would follow a link, so the slashes go before the check; a
        // lone "/" stays.
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        if (own_private_folder(folder, why))
            return {folder, folder + "/", ""};
    }
    std::string base = temp.empty() ? std::string("/tmp") : temp;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    const std::string folder = base + "/vessik-" + user_id();
    // A folder from an earlier run gives EEXIST and must pass the same check as a new one.
    if (mkdir(folder.c_str(), 0700) == 0) {
        chmod(folder.c_str(), 0700);  // whatever the umask took away
    } else if (errno != EEXIST) {
        return {"", "", "cannot make " + folder + ": " + std::strerror(errno)};
    }
    // In a sticky /tmp no one else can move a folder of ours once it is checked.
    if (!own_private_folder(folder, why))
        return {"", "", why};
    return {folder, folder + "/", ""};
}

PrivatePlace private_place() {
    const char* temp = std::getenv("TMPDIR");
    return private_place(std::getenv("XDG_RUNTIME_DIR"), temp && temp[0] == '/' ? temp : "/tmp");
}

Found found_at(const std::string& path) {
    struct stat st {};
    // Only ENOENT means nothing is there; a path that cannot be examined, say for EACCES, counts
    // as other.
    if (lstat(path.c_str(), &st) != 0)
        return errno == ENOENT ? Found::nothing : Found::other;
    if (st.st_uid != getuid())
        return Found::other;
    if (S_ISREG(st.st_mode))
        return Found::own_file;
    if (S_ISSOCK(st.st_mode))
        return Found::own_socket;
    return Found::other;
}

}  // namespace vessik::platform
