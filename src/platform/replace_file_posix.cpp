// replace_file and its lock on POSIX systems: flock, rename and fsync.
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <algorithm>
#include <memory>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/replace_file_common.h"

namespace fs = std::filesystem;

namespace vessik::platform {

using testing::Step;

namespace {

// Makes a system call of a rewrite, unless a test fails it first: then the call
// returns -1 with the test's code in errno.
template <typename Call>
auto attempt(Step step, Call call) -> decltype(call()) {
    if (const int code = detail::injected_failure(step)) {
        errno = code;
        return decltype(call())(-1);
    }
    return call();
}

std::string reason(int err) { return err ? std::strerror(err) : "unknown error"; }

// What stands at a name, when it is not a regular file (see failure/failure.h).
std::string not_regular(mode_t mode) {
    return S_ISFIFO(mode)                    ? "fifo"
           : S_ISDIR(mode)                   ? "folder"
           : S_ISCHR(mode) || S_ISBLK(mode) ? "device"
           : S_ISSOCK(mode)                  ? "socket"
                                             : "other";
}

// Opens `name` only when it is a regular file; else throws FileError `refusal` with
// `args` and what stands there. Without blocking: a FIFO that no one writes would
// hold the open for ever. -1 and errno when the open fails.
int open_regular(const char* name, int flags, FailureKind refusal, std::vector<std::string> args) {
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

// A symbolic link is followed only when it is the user's own or root's, as the
// kernel's protected_symlinks rule has it in shared sticky folders: a member of a
// shared folder must not point the panel at another of the user's files. Every link
// on the way to the real file is held to it, a folder's link too: the user's own link
// into a shared folder is no safer than the link another member left there.
struct Resolved {
    fs::path path;     // the real file, no link left on the way
    struct stat st {};  // what was there (lstat); st_ino 0 when nothing
};

// Refused as a read or as a change of the file.
Resolved resolve_trusted(const std::string& file, bool reading) {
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

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

FileStamp stamp_of(const struct stat& st) {
    FileStamp s;
    s.exists = true;
    s.device = static_cast<unsigned long long>(st.st_dev);
    s.inode = static_cast<unsigned long long>(st.st_ino);
    s.size = static_cast<unsigned long long>(st.st_size);
    s.modified_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    s.changed_ns = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
    return s;
}

// The real file behind symbolic links, so the links themselves stay in place.
fs::path target_of(const std::string& file) { return resolve_trusted(file, false).path; }

// The new file takes the old one's owner and group; where only root could give it
// the owner, the group alone (any group the writer is in); where neither, it stays the writer's.
void keep_owner(int fd, const struct stat& old) {
    struct stat now {};
    if (::fstat(fd, &now) != 0 || (now.st_uid == old.st_uid && now.st_gid == old.st_gid)) return;
    if (::fchown(fd, old.st_uid, old.st_gid) == 0 || now.st_gid == old.st_gid) return;
    // Refused (EPERM) when the group is not one of the writer's: the writer's stays.
    [[maybe_unused]] const int refused = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
}

int open_lock(const std::string& file, const fs::path& target, const fs::path& lock) {
    auto fail = [&](int err) {
        return FileError(FailureKind::cannot_lock, {file, lock.filename().string(), reason(err)});
    };
    for (;;) {
        // Read access is all flock needs, so a lock made by another user of a shared list still serves.
        int fd = open_regular(lock.c_str(), O_RDONLY | O_NOFOLLOW, FailureKind::lock_not_regular,
                              {file, lock.filename().string()});
        if (fd >= 0) return fd;
        if (errno != ENOENT) throw fail(errno);
        struct stat st {};
        if (::stat(target.c_str(), &st) != 0) throw fail(errno);
        fd = ::open(lock.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            // Whoever may change the list may take its lock.
            keep_owner(fd, st);
            ::fchmod(fd, st.st_mode & 0666);
            return fd;
        }
        if (errno != EEXIST) throw fail(errno);
    }
}

// Takes the lock on fd within `wait`: 0, or ETIMEDOUT or the error, with fd closed.
// The kernel hands a released lock to the writers blocked on it; polling would
// leave a poller behind every writer that blocks (flock(1) in a script does), so
// a thread blocks instead. If the wait runs out, that thread keeps fd, and lets
// go of the lock as soon as it gets it.
int wait_for_lock(int fd, std::chrono::milliseconds wait) {
    int r;
    while ((r = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (r == 0) return 0;
    if (errno != EWOULDBLOCK) {
        const int err = errno;
        ::close(fd);
        return err;
    }
    struct Waiter {
        std::mutex m;
        std::condition_variable done;
        bool finished = false, abandoned = false;
        int err = 0;
    };
    const auto w = std::make_shared<Waiter>();
    try {
        std::thread([w, fd] {
            int r;
            while ((r = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
            }
            const int err = r == 0 ? 0 : errno;
            const std::lock_guard<std::mutex> hold(w->m);
            if (w->abandoned) {
                ::close(fd);
                return;
            }
            w->finished = true;
            w->err = err;
            w->done.notify_one();
        }).detach();
    } catch (const std::system_error& e) {
        ::close(fd);
        return e.code().value() ? e.code().value() : EAGAIN;
    }
    std::unique_lock<std::mutex> hold(w->m);
    if (!w->done.wait_for(hold, wait, [&] { return w->finished; })) {
        w->abandoned = true;
        return ETIMEDOUT;
    }
    if (w->err) ::close(fd);
    return w->err;
}

// Who holds the flock on `lock`, where Linux tells (/proc/locks): its program's name
// and process id, either empty where not known. Another program's lock is waited for
// only briefly, so the refusal names it instead.
struct Holder {
    std::string program, pid;
};
Holder holder_of(const fs::path& lock) {
    struct stat st {};
    if (::stat(lock.c_str(), &st) != 0) return {};
    char id[64];
    std::snprintf(id, sizeof id, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        // "1: FLOCK ADVISORY WRITE <pid> <dev:inode> 0 EOF"; a waiter's line has "->" after the number.
        if (w.size() < 6 || w[1] != "FLOCK" || w[5] != id) continue;
        const std::string& pid = w[4];
        if (pid.empty() || pid == "0" || pid.find_first_not_of("0123456789") != std::string::npos) return {};
        std::string name;
        std::getline(std::ifstream("/proc/" + pid + "/comm"), name);
        return {name, pid};
    }
    return {};
}

bool write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = attempt(Step::write, [&] { return ::write(fd, text.data() + done, text.size() - done); });
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// Every rewrite holds a lock on its own temporary file while it lives: a leftover
// whose lock can be taken belongs to no one any more.
bool detail::remove_if_abandoned(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    const bool abandoned = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    const bool removed = abandoned && ::unlink(path.c_str()) == 0;
    ::close(fd);
    return removed;
}

std::optional<FileStamp> detail::replace(const std::string& file, const std::string& text,
                                         const std::function<bool()>& still_current) {
    const fs::path target = target_of(file);
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0) throw FileError(FailureKind::cannot_write, {file, reason(errno)});
    if (!S_ISREG(st.st_mode)) throw FileError(FailureKind::write_not_regular, {file, not_regular(st.st_mode)});
    {
        // A read-only list stays as it is, though a rename could replace it.
        const int probe = open_regular(target.c_str(), O_WRONLY | O_APPEND, FailureKind::write_not_regular, {file});
        if (probe < 0) throw FileError(FailureKind::cannot_write, {file, reason(errno)});
        ::close(probe);
    }
    const fs::path dir = target.parent_path();
    const std::string base = target.filename().string();
    detail::clear_leftovers(dir, base);

    fs::path tmp;
    int fd = -1;
    for (int i = 0; i < 16 && fd < 0; ++i) {
        tmp = dir / detail::temporary_name(base);
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) throw FileError(FailureKind::cannot_write, {file, reason(errno)});
    // Ours until it is renamed or removed: see remove_if_abandoned.
    ::flock(fd, LOCK_EX | LOCK_NB);
    auto discard = [&] {
        ::unlink(tmp.c_str());
        ::close(fd);
    };
    auto fail = [&](FailureKind what, int err) -> FileError {
        discard();
        return FileError(what, {file, reason(err)});
    };
    // Before the mode: a change of owner clears the set-user-ID and set-group-ID bits.
    keep_owner(fd, st);
    if (::fchmod(fd, st.st_mode & 07777) != 0) throw fail(FailureKind::cannot_keep_permissions, errno);
    if (!write_all(fd, text)) throw fail(FailureKind::cannot_write, errno);
    // On disk before it takes the old list's place: a power cut leaves one or the other.
    if (attempt(Step::flush, [&] { return ::fsync(fd); }) != 0) throw fail(FailureKind::cannot_write, errno);
    if (still_current && !still_current()) {
        discard();
        return std::nullopt;
    }
    if (attempt(Step::rename, [&] { return ::rename(tmp.c_str(), target.c_str()); }) != 0)
        throw fail(FailureKind::cannot_replace, errno);
    struct stat wrote {};
    const bool stamped = ::fstat(fd, &wrote) == 0;
    ::close(fd);
    // And the rename itself on disk. Some filesystems cannot sync a folder; the list is in place either way.
    const int d = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d >= 0) {
        attempt(Step::flush_folder, [&] { return ::fsync(d); });
        ::close(d);
    }
    return stamped ? stamp_of(wrote) : file_stamp(target.string());
}

FileStamp file_stamp(const std::string& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? stamp_of(st) : FileStamp{};
}

InputFile::InputFile(const std::string& file) : name_(file), fd_(-1) {
    // The file opened must be the one the checked links led to, or another could have
    // slipped a link in meanwhile.
    for (int attempt = 1;; ++attempt) {
        const Resolved real = resolve_trusted(file, true);
        const int fd = open_regular(real.path.c_str(), O_RDONLY | O_NOFOLLOW, FailureKind::read_not_regular, {file});
        if (fd < 0 && (errno != ELOOP || attempt == 3)) throw FileError(FailureKind::cannot_read, {file, reason(errno)});
        struct stat opened {};
        if (fd >= 0 && ::fstat(fd, &opened) == 0 && real.st.st_ino != 0 && same_file(real.st, opened)) {
            fd_ = fd;
            return;
        }
        if (fd >= 0) ::close(fd);
        if (attempt == 3) throw FileError(FailureKind::read_keeps_replaced, {file});
    }
}

InputFile::~InputFile() { ::close(fd_); }

size_t InputFile::read(char* buffer, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd_, buffer + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw FileError(FailureKind::cannot_read, {name_, reason(errno)});
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

FileStamp InputFile::stamp() const {
    struct stat st {};
    return ::fstat(fd_, &st) == 0 ? stamp_of(st) : FileStamp{};
}

FileLock::FileLock(const std::string& file, std::chrono::milliseconds wait) : fd_(-1) {
    const fs::path target = target_of(file);
    const fs::path lock = target.parent_path() / lock_name_of(target.filename().string());
    const int fd = open_lock(file, target, lock);
    const int err = wait_for_lock(fd, wait);
    if (err) {
        if (err == ETIMEDOUT) {
            const Holder holder = holder_of(lock);
            throw detail::lock_held(file, lock.filename().string(), wait, holder.program, holder.pid);
        }
        throw FileError(FailureKind::cannot_lock, {file, lock.filename().string(), reason(err)});
    }
    fd_ = fd;
}

FileLock::~FileLock() { ::close(fd_); }

}  // namespace vessik::platform
