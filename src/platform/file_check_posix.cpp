// What a file is on POSIX systems: regular or not, its links and their owners, its stamp.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "platform/file_check_posix.h"

namespace fs = std::filesystem;

namespace vessik::platform {

std::string detail::reason(int err) { return err ? std::strerror(err) : "unknown error"; }

std::string detail::not_regular(mode_t mode) {
    return S_ISFIFO(mode)                    ? "fifo"
           : S_ISDIR(mode)                   ? "folder"
           : S_ISCHR(mode) || S_ISBLK(mode) ? "device"
           : S_ISSOCK(mode)                  ? "socket"
                                             : "other";
}

int detail::open_regular(const char* name, int flags, FailureKind refusal, std::vector<std::string> args) {
    const int fd = ::open(name, flags | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        args.push_back(not_regular(st.st_mode));
        throw FileError(refusal, std::move(args));
    }
    const int status = ::fcntl(fd, F_GETFL);
    if (status != -1) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    return fd;
}

detail::Resolved detail::resolve_trusted(const std::string& file, bool reading) {
    const FailureKind refusal = reading ? FailureKind::cannot_read : FailureKind::cannot_change;
    std::vector<std::string> todo;  // the names still to walk, the next one last
    auto push = [&todo](const std::string& path) {
        std::vector<std::string> parts;
        for (size_t at = 0; at <= path.size();) {
            const size_t end = std::min(path.find('/', at), path.size());
            if (end > at) parts.push_back(path.substr(at, end - at));
            at = end + 1;
        }
        todo.insert(todo.end(), parts.rbegin(), parts.rend());
    };
    fs::path done = !file.empty() && file.front() == '/' ? fs::path("/") : fs::path();
    push(file);
    int links = 0;
    struct stat st {};
    while (!todo.empty()) {
        const std::string part = todo.back();
        todo.pop_back();
        if (part == ".") continue;
        if (part == "..") {
            // No link is left in what was walked: its parent is the name's.
            if (done.empty() || done.filename() == "..") done /= "..";
            else if (done != "/") done = done.parent_path();
            continue;
        }
        const fs::path next = done.empty() ? fs::path(part) : done / part;
        if (::lstat(next.c_str(), &st) != 0) {
            // Nothing there: opening it names the reason.
            fs::path rest = next;
            for (; !todo.empty(); todo.pop_back()) rest /= todo.back();
            return {rest, {}};
        }
        if (!S_ISLNK(st.st_mode)) {
            done = next;
            continue;
        }
        if (st.st_uid != ::geteuid() && st.st_uid != 0) {
            const std::string uid = std::to_string(st.st_uid);
            if (links == 0 && todo.empty())
                throw FileError(reading ? FailureKind::read_foreign_link : FailureKind::change_foreign_link, {file, uid});
            throw FileError(reading ? FailureKind::read_foreign_link_on_the_way : FailureKind::change_foreign_link_on_the_way,
                            {file, next.string(), uid});
        }
        if (++links > 40) throw FileError(refusal, {file, reason(ELOOP)});
        std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        for (;;) {
            const ssize_t n = ::readlink(next.c_str(), target.data(), target.size());
            if (n < 0) throw FileError(refusal, {file, reason(errno)});
            if (static_cast<size_t>(n) < target.size()) {
                target.resize(static_cast<size_t>(n));
                break;
            }
            target.resize(target.size() * 2);
        }
        if (!target.empty() && target.front() == '/') done = "/";
        push(target);
    }
    return {done.empty() ? fs::path(".") : done, st};
}

FileStamp detail::stamp_of(const struct stat& st) {
    FileStamp s;
    s.exists = true;
    s.device = static_cast<unsigned long long>(st.st_dev);
    s.inode = static_cast<unsigned long long>(st.st_ino);
    s.size = static_cast<unsigned long long>(st.st_size);
    s.modified_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    s.changed_ns = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
    return s;
}

fs::path detail::target_of(const std::string& file) { return resolve_trusted(file, false).path; }

void detail::keep_owner(int fd, const struct stat& old) {
    struct stat now {};
    if (::fstat(fd, &now) != 0 || (now.st_uid == old.st_uid && now.st_gid == old.st_gid)) return;
    if (::fchown(fd, old.st_uid, old.st_gid) == 0 || now.st_gid == old.st_gid) return;
    // Refused (EPERM) when the group is not one of the writer's: the writer's stays.
    [[maybe_unused]] const int refused = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
}

FileStamp file_stamp(const std::string& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? detail::stamp_of(st) : FileStamp{};
}

}  // namespace vessik::platform
