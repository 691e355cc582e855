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
bool own_private_folder(const std::string& path, PrivatePlace& why) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        why = refused_place("", FailureKind::private_folder_unreadable, {path, std::strerror(errno)});
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        why = refused_place("", FailureKind::private_folder_link, {path});
    } else if (!S_ISDIR(st.st_mode)) {
        why = refused_place("", FailureKind::private_folder_not_folder, {path});
    } else if (st.st_uid != getuid()) {
        why = refused_place("", FailureKind::private_folder_foreign, {path});
    } else if ((st.st_mode & 07777) != 0700) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        why = refused_place("", FailureKind::private_folder_open, {path, mode});
    } else {
        return true;
    }
    return false;
}

}  // namespace

std::string user_id() { return std::to_string(getuid()); }

namespace {

std::string without_trailing_slashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The user's cache folder holds a folder no other user can make first: it is
// theirs and no one else may write in it. Made as the desktop would, 0700.
bool own_cache(const std::string& cache) {
    if (cache.empty() || cache[0] != '/')
        return false;
    if (mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    return lstat(cache.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 022) == 0;
}

// folder, made 0700 if missing and checked; empty with the reason where it cannot be trusted.
PrivatePlace made_private(const std::string& folder) {
    PrivatePlace why;
    if (mkdir(folder.c_str(), 0700) == 0) {
        chmod(folder.c_str(), 0700);  // whatever the umask took away
    } else if (errno != EEXIST) {
        return refused_place("", FailureKind::private_folder_unmade, {folder, std::strerror(errno)});
    }
    if (!own_private_folder(folder, why))
        return why;
    return {folder, folder + "/"};
}

}  // namespace

PrivatePlace private_place(const char* runtime_dir, const std::string& cache, const std::string& temp) {
    PrivatePlace why;
    if (runtime_dir && runtime_dir[0] == '/') {
        const std::string folder = without_trailing_slashes(runtime_dir);
        if (own_private_folder(folder, why))
            return {folder, folder + "/"};
    }
    // In a shared temporary folder another user could make the folder first,
    // and with it switch off every panel's look for another.
    const std::string own = without_trailing_slashes(cache);
    if (own_cache(own)) {
        PrivatePlace place = made_private(own + "/vessik");
        if (!place.folder.empty())
            return place;
    }
    const std::string base = without_trailing_slashes(temp.empty() ? std::string("/tmp") : temp);
    // In a sticky /tmp no one else can move a folder of ours once it is checked.
    return made_private(base + "/vessik-" + user_id());
}

PrivatePlace private_place() {
    const char* temp = std::getenv("TMPDIR");
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    std::string cache_folder;
    if (cache && cache[0] == '/')
        cache_folder = cache;
    else if (home && home[0] == '/')
        cache_folder = std::string(home) + "/.cache";
    return private_place(std::getenv("XDG_RUNTIME_DIR"), cache_folder, temp && temp[0] == '/' ? temp : "/tmp");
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
