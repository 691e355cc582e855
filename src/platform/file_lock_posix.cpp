// The lock of a rewrite on POSIX systems: flock on a lock file beside the real file.
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <fstream>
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

#include "platform/file_check_posix.h"
#include "platform/file_lock_common.h"

namespace fs = std::filesystem;

namespace vessik::platform {

using detail::keep_owner;
using detail::open_regular;
using detail::reason;
using detail::target_of;

namespace {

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

}  // namespace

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
