// Reading a file on POSIX systems: the file the checked links lead to, and no other.
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_check_posix.h"
#include "platform/input_file.h"

namespace vessik::platform {

using detail::open_regular;
using detail::reason;
using detail::stamp_of;

namespace {

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

InputFile::InputFile(const std::string& file) : name_(file), fd_(-1) {
    // The file opened must be the one the checked links led to, or another could have
    // slipped a link in meanwhile.
    for (int attempt = 1;; ++attempt) {
        const detail::Resolved real = detail::resolve_trusted(file, true);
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

}  // namespace vessik::platform
