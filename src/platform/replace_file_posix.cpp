// replace_file on POSIX systems: a flushed temporary file renamed over the real file.
#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_check_posix.h"
#include "platform/replace_file_common.h"

namespace fs = std::filesystem;

namespace vessik::platform {

using detail::keep_owner;
using detail::not_regular;
using detail::open_regular;
using detail::reason;
using detail::stamp_of;
using detail::target_of;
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

}  // namespace vessik::platform
