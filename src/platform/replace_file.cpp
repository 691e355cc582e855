#include "platform/replace_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string_view>
#include <system_error>
#include <thread>

#ifndef _WIN32
#include <condition_variable>
#include <memory>
#include <mutex>
#endif

#ifdef _WIN32
#include <windows.h>
// after windows.h
#include <aclapi.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace vessik::platform {
namespace {

// ".default.xml.vessik-Ab3xY9q2.tmp": hidden on Linux, and a name no one else would give a file.
constexpr std::string_view kMark = ".vessik-";
constexpr std::string_view kTail = ".tmp";
constexpr size_t kRandom = 8;

std::string temporary_name(const std::string& base) {
    static const char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::mt19937 rng{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, sizeof chars - 2);
    std::string name = "." + base + std::string(kMark);
    for (size_t i = 0; i < kRandom; ++i) name += chars[pick(rng)];
    return name + std::string(kTail);
}

bool matches(const std::string& base, std::string_view name) {
    const std::string head = "." + base + std::string(kMark);
    if (name.size() != head.size() + kRandom + kTail.size()) return false;
    if (name.substr(0, head.size()) != head || name.substr(name.size() - kTail.size()) != kTail) return false;
    for (char c : name.substr(head.size(), kRandom))
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

bool remove_if_abandoned(const fs::path& path);

// Leftovers of a rewrite that was killed before it could clean up; nothing else is
// touched, and no file that a rewrite still writes.
void clear_leftovers(const fs::path& dir, const std::string& base) {
    std::error_code ec;
    for (fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (matches(base, it->path().filename().u8string())) remove_if_abandoned(it->path());
    }
}

constexpr std::string_view kLockTail = ".vessik.lock";

std::string seconds(std::chrono::milliseconds wait) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(wait.count()) / 1000.0);
    return text;
}

using testing::Step;

// Makes a system call of a rewrite, unless a test fails it first: then the call's
// failure value is returned, with the test's code where the system leaves its own.
template <typename Call>
auto attempt(Step step, Call call) -> decltype(call()) {
    if (testing::before_step) {
        if (const int code = testing::before_step(step)) {
#ifdef _WIN32
            SetLastError(static_cast<DWORD>(code));
            return decltype(call())(0);
#else
            errno = code;
            return decltype(call())(-1);
#endif
        }
    }
    return call();
}

#ifdef _WIN32

std::wstring wide(const std::string& s) {
    if (s.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

std::string narrow(const std::wstring& w) {
    if (w.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

// The system's own words for an error, as the user would read them elsewhere.
std::string reason(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring w = n && text ? std::wstring(text, n) : L"error " + std::to_wstring(code);
    if (text) LocalFree(text);
    while (!w.empty() && (w.back() == L'\n' || w.back() == L'\r' || w.back() == L' ')) w.pop_back();
    return narrow(w);
}

struct Handle {
    HANDLE h = INVALID_HANDLE_VALUE;
    Handle() = default;
    explicit Handle(HANDLE v) : h(v) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool ok() const { return h != INVALID_HANDLE_VALUE; }
    void reset() {
        if (ok()) CloseHandle(h);
        h = INVALID_HANDLE_VALUE;
    }
};

// Another program holding the file (an editor, an indexer, a virus scanner, a
// sync client) answers with one of these, usually for a moment only.
bool held_by_another(DWORD e) {
    return e == ERROR_SHARING_VIOLATION || e == ERROR_LOCK_VIOLATION || e == ERROR_ACCESS_DENIED ||
           e == ERROR_USER_MAPPED_FILE;
}

bool unsupported(DWORD e) {
    return e == ERROR_INVALID_PARAMETER || e == ERROR_NOT_SUPPORTED || e == ERROR_INVALID_FUNCTION ||
           e == ERROR_CALL_NOT_IMPLEMENTED;
}

// Retries a step while another program holds the file, for about a second in all.
template <typename Call>
DWORD with_retry(Call call) {
    using namespace std::chrono;
    const auto until = steady_clock::now() + milliseconds(1000);
    for (;;) {
        const DWORD e = call();
        if (e == ERROR_SUCCESS || !held_by_another(e) || steady_clock::now() >= until) return e;
        std::this_thread::sleep_for(milliseconds(50));
    }
}

#ifndef FILE_RENAME_FLAG_REPLACE_IF_EXISTS
#define FILE_RENAME_FLAG_REPLACE_IF_EXISTS 0x00000001
#endif
#ifndef FILE_RENAME_FLAG_POSIX_SEMANTICS
#define FILE_RENAME_FLAG_POSIX_SEMANTICS 0x00000002
#endif
constexpr FILE_INFO_BY_HANDLE_CLASS kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

// Renames the open file over `target`. With POSIX semantics (Windows 10 1709 on)
// the old file goes even while readers that allow deletion hold it open.
DWORD rename_over(HANDLE h, const std::wstring& target, bool& posix) {
    std::string buf(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t), '\0');
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buf.data());
    const DWORD flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
    info->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
    std::memcpy(info->FileName, target.data(), info->FileNameLength);
    if (posix) {
        std::memcpy(buf.data(), &flags, sizeof flags);  // the Flags member shares ReplaceIfExists' place
        if (attempt(Step::rename_posix, [&] {
                return SetFileInformationByHandle(h, kFileRenameInfoEx, info, static_cast<DWORD>(buf.size()));
            }))
            return ERROR_SUCCESS;
        const DWORD e = GetLastError();
        if (!unsupported(e)) return e;
        posix = false;
    }
    std::memset(buf.data(), 0, sizeof flags);
    info->ReplaceIfExists = TRUE;
    return attempt(Step::rename_plain,
                   [&] { return SetFileInformationByHandle(h, FileRenameInfo, info, static_cast<DWORD>(buf.size())); })
               ? ERROR_SUCCESS
               : GetLastError();
}

// Polls for a lock, more slowly as the wait goes on. [quirk: wine] A wait with a
// time limit, an overlapped LockFileEx, is not there under wine.
template <typename Try>
bool poll_until(std::chrono::milliseconds wait, Try try_once) {
    using namespace std::chrono;
    const auto until = steady_clock::now() + wait;
    auto pause = milliseconds(1);
    for (;;) {
        if (try_once()) return true;
        if (steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, milliseconds(16));
    }
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

long long filetime_ns(long long ticks) {
    // 100 ns ticks since 1601; the Unix epoch keeps nanoseconds in range.
    return (ticks - 116444736000000000LL) * 100;
}

FileStamp stamp_of_handle(HANDLE h) {
    FileStamp s;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) return s;
    s.exists = true;
    s.device = info.dwVolumeSerialNumber;
    s.inode = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    s.size = (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    s.modified_ns = filetime_ns(static_cast<long long>((static_cast<unsigned long long>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                                       info.ftLastWriteTime.dwLowDateTime));
    FILE_BASIC_INFO basic{};
    if (GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic))
        s.changed_ns = filetime_ns(basic.ChangeTime.QuadPart);
    return s;
}

FileStamp stamp_of_name(const std::wstring& name) {
    // Attributes alone: no holder's sharing mode can refuse that.
    Handle h(CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return h.ok() ? stamp_of_handle(h.h) : FileStamp{};
}

// Read through the new file's own handle; then by name, where the name still leads
// to it, as closing the handle may settle its times.
FileStamp written_stamp(Handle& h, const std::wstring& target) {
    const FileStamp mine = stamp_of_handle(h.h);
    h.reset();
    const FileStamp now = stamp_of_name(target);
    return now.exists && now.device == mine.device && now.inode == mine.inode ? now : mine;
}

// The real file behind a link: the final path of what the name opens.
std::wstring real_name(const std::wstring& name) {
    Handle h(CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h.ok()) return name;
    std::wstring path(32768, L'\0');
    const DWORD n = GetFinalPathNameByHandleW(h.h, path.data(), static_cast<DWORD>(path.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0 || n >= path.size()) return name;
    path.resize(n);
    return path;
}

// A rewrite opens its temporary file for itself alone: while it lives, no one else can open it to delete it.
bool remove_if_abandoned(const fs::path& path) { return DeleteFileW(path.c_str()) != 0; }

// The C runtime's words for the usual reasons, as reading with it gave them before.
std::string read_reason(DWORD e) {
    switch (e) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return std::strerror(ENOENT);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return std::strerror(EACCES);
    default: return reason(e);
    }
}

DWORD write_all(HANDLE h, const std::string& text, Step step) {
    size_t done = 0;
    while (done < text.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size() - done, 1u << 30));
        DWORD wrote = 0;
        if (!attempt(step, [&] { return WriteFile(h, text.data() + done, chunk, &wrote, nullptr); }))
            return GetLastError();
        done += wrote;
    }
    return ERROR_SUCCESS;
}

// The last resort while a reader that forbids deletion holds the list: the new
// text goes into the file itself. Room is made before anything is overwritten,
// so a full disk changes nothing; a list whose old text cannot be cut off (a
// mapped view) keeps the rest as trailing spaces, which a list may end with.
DWORD write_in_place(const std::wstring& target, const std::string& text) {
    DWORD e = ERROR_SUCCESS;
    Handle h;
    e = with_retry([&]() -> DWORD {
        h.h = CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
        return h.ok() ? ERROR_SUCCESS : GetLastError();
    });
    if (e != ERROR_SUCCESS) return e;
    LARGE_INTEGER old_size{}, pos{};
    if (!GetFileSizeEx(h.h, &old_size)) return GetLastError();
    const auto size = static_cast<LONGLONG>(text.size());
    if (size > old_size.QuadPart) {
        pos.QuadPart = size;
        if (!attempt(Step::make_room,
                     [&] { return SetFilePointerEx(h.h, pos, nullptr, FILE_BEGIN) && SetEndOfFile(h.h); }))
            return GetLastError();
    }
    pos.QuadPart = 0;
    if (!SetFilePointerEx(h.h, pos, nullptr, FILE_BEGIN)) return GetLastError();
    if ((e = write_all(h.h, text, Step::write_in_place)) != ERROR_SUCCESS) return e;
    if (size < old_size.QuadPart && !SetEndOfFile(h.h)) {
        std::string pad(static_cast<size_t>(old_size.QuadPart - size), ' ');
        if ((e = write_all(h.h, pad, Step::write_in_place)) != ERROR_SUCCESS) return e;
    }
    return attempt(Step::flush, [&] { return FlushFileBuffers(h.h); }) ? ERROR_SUCCESS : GetLastError();
}

std::optional<FileStamp> replace(const std::string& file, const std::string& text,
                                 const std::function<bool()>& still_current) {
    auto fail = [&](const std::string& what, DWORD e) -> FileError {
        return FileError("cannot " + what + " " + file + ": " + reason(e));
    };
    const std::wstring name = wide(file);

    // The real file behind a link, its attributes and its access rights.
    Handle old(CreateFileW(name.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!old.ok()) throw fail("write", GetLastError());
    std::wstring target = name;
    wchar_t final_path[32768];
    const DWORD n = GetFinalPathNameByHandleW(old.h, final_path, 32768, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n > 0 && n < 32768) target.assign(final_path, n);
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(old.h, FileBasicInfo, &basic, sizeof basic))
        throw fail("write", GetLastError());
    // A read-only list stays as it is, as on Linux.
    if (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) throw fail("write", ERROR_ACCESS_DENIED);
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    const bool have_dacl = GetSecurityInfo(old.h, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                           &dacl, nullptr, &sd) == ERROR_SUCCESS;
    struct Free {
        PSECURITY_DESCRIPTOR sd;
        ~Free() { LocalFree(sd); }
    } free_sd{sd};
    old.reset();

    const fs::path target_path(target);
    const fs::path dir = target_path.parent_path();
    const std::string base = narrow(target_path.filename().wstring());
    clear_leftovers(dir, base);

    // Opened for us alone: no scanner can take hold of it between writing and renaming.
    Handle tmp;
    fs::path tmp_path;
    for (int i = 0; i < 16 && !tmp.ok(); ++i) {
        tmp_path = dir / fs::path(wide(temporary_name(base)));
        tmp.h = CreateFileW(tmp_path.c_str(), GENERIC_WRITE | DELETE | WRITE_DAC | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, 0,
                            nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (!tmp.ok() && GetLastError() != ERROR_FILE_EXISTS) throw fail("write", GetLastError());
    }
    if (!tmp.ok()) throw fail("write", GetLastError());
    // Marked for deletion, the temporary file goes with our handle, whoever else looked at it.
    auto discard = [&] {
        FILE_DISPOSITION_INFO gone{TRUE};
        SetFileInformationByHandle(tmp.h, FileDispositionInfo, &gone, sizeof gone);
        tmp.reset();
    };

    DWORD e = write_all(tmp.h, text, Step::write);
    if (e == ERROR_SUCCESS && !attempt(Step::flush, [&] { return FlushFileBuffers(tmp.h); })) e = GetLastError();
    if (e != ERROR_SUCCESS) {
        discard();
        throw fail("write", e);
    }
    FILE_BASIC_INFO keep{};
    keep.FileAttributes = basic.FileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    if (keep.FileAttributes == 0) keep.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(tmp.h, FileBasicInfo, &keep, sizeof keep)) {
        e = GetLastError();
        discard();
        throw fail("keep the attributes of", e);
    }
    if (have_dacl && dacl) {
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        GetSecurityDescriptorControl(sd, &control, &revision);
        const SECURITY_INFORMATION what =
            DACL_SECURITY_INFORMATION |
            ((control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
        if ((e = SetSecurityInfo(tmp.h, SE_FILE_OBJECT, what, nullptr, nullptr, dacl, nullptr)) != ERROR_SUCCESS) {
            discard();
            throw fail("keep the access rights of", e);
        }
    }

    if (still_current && !still_current()) {
        discard();
        return std::nullopt;
    }
    bool posix = true;
    e = with_retry([&] { return rename_over(tmp.h, target, posix); });
    if (e == ERROR_SUCCESS) return written_stamp(tmp, target);
    if (unsupported(e)) {
        // No rename through the handle: by name, after letting go of it.
        tmp.reset();
        e = with_retry([&]() -> DWORD {
            return attempt(Step::move_by_name,
                           [&] {
                               return MoveFileExW(tmp_path.c_str(), target.c_str(),
                                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
                           })
                       ? ERROR_SUCCESS
                       : GetLastError();
        });
        if (e == ERROR_SUCCESS) return stamp_of_name(target);
        tmp.h = CreateFileW(tmp_path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
        if (!tmp.ok()) DeleteFileW(tmp_path.c_str());
    }
    if (held_by_another(e)) {
        const DWORD in_place = write_in_place(target, text);
        discard();
        if (in_place == ERROR_SUCCESS) return stamp_of_name(target);
        throw fail("replace", in_place);
    }
    discard();
    throw fail("replace", e);
}

std::string platform_text(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

#else
std::string reason(int err) { return err ? std::strerror(err) : "unknown error"; }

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

// The real file behind a symbolic link, so the link itself stays in place.
fs::path target_of(const std::string& file) {
    fs::path p(file);
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(p, ec))) {
        fs::path t = fs::canonical(p, ec);
        if (ec) throw FileError("cannot follow the link " + file + ": " + ec.message());
        return t;
    }
    return p;
}

// Every rewrite holds a lock on its own temporary file while it lives: a leftover
// whose lock can be taken belongs to no one any more.
bool remove_if_abandoned(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    const bool abandoned = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    const bool removed = abandoned && ::unlink(path.c_str()) == 0;
    ::close(fd);
    return removed;
}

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
        return FileError("cannot lock " + file + " (" + lock.filename().string() + "): " + reason(err));
    };
    for (;;) {
        // Read access is all flock needs, so a lock made by another user of a shared list still serves.
        int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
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

std::optional<FileStamp> replace(const std::string& file, const std::string& text,
                                 const std::function<bool()>& still_current) {
    const fs::path target = target_of(file);
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0) throw FileError("cannot write " + file + ": " + reason(errno));
    {
        // A read-only list stays as it is, though a rename could replace it.
        const int probe = ::open(target.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (probe < 0) throw FileError("cannot write " + file + ": " + reason(errno));
        ::close(probe);
    }
    const fs::path dir = target.parent_path();
    const std::string base = target.filename().string();
    clear_leftovers(dir, base);

    fs::path tmp;
    int fd = -1;
    for (int i = 0; i < 16 && fd < 0; ++i) {
        tmp = dir / temporary_name(base);
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) throw FileError("cannot write " + file + ": " + reason(errno));
    // Ours until it is renamed or removed: see remove_if_abandoned.
    ::flock(fd, LOCK_EX | LOCK_NB);
    auto discard = [&] {
        ::unlink(tmp.c_str());
        ::close(fd);
    };
    auto fail = [&](const std::string& what, int err) -> FileError {
        discard();
        return FileError("cannot " + what + " " + file + ": " + reason(err));
    };
    // Before the mode: a change of owner clears the set-user-ID and set-group-ID bits.
    keep_owner(fd, st);
    if (::fchmod(fd, st.st_mode & 07777) != 0) throw fail("keep the permissions of", errno);
    if (!write_all(fd, text)) throw fail("write", errno);
    // On disk before it takes the old list's place: a power cut leaves one or the other.
    if (attempt(Step::flush, [&] { return ::fsync(fd); }) != 0) throw fail("write", errno);
    if (still_current && !still_current()) {
        discard();
        return std::nullopt;
    }
    if (attempt(Step::rename, [&] { return ::rename(tmp.c_str(), target.c_str()); }) != 0)
        throw fail("replace", errno);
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

const std::string& platform_text(const std::string& text) { return text; }

#endif

}  // namespace

#ifndef _WIN32

FileStamp file_stamp(const std::string& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? stamp_of(st) : FileStamp{};
}

InputFile::InputFile(const std::string& file) : name_(file), fd_(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0) throw FileError("cannot read " + file + ": " + reason(errno));
}

InputFile::~InputFile() { ::close(fd_); }

size_t InputFile::read(char* buffer, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd_, buffer + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw FileError("cannot read " + name_ + ": " + reason(errno));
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
        if (err == ETIMEDOUT)
            throw FileError("cannot change " + file + ": another program has held its lock (" +
                            lock.filename().string() + ") for " + seconds(wait) + " seconds");
        throw FileError("cannot lock " + file + " (" + lock.filename().string() + "): " + reason(err));
    }
    fd_ = fd;
}

FileLock::~FileLock() { ::close(fd_); }

#else

FileStamp file_stamp(const std::string& file) { return stamp_of_name(wide(file)); }

InputFile::InputFile(const std::string& file)
    : name_(file),
      handle_(CreateFileW(wide(file).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                          FILE_FLAG_SEQUENTIAL_SCAN, nullptr)) {
    if (handle_ == INVALID_HANDLE_VALUE) throw FileError("cannot read " + file + ": " + read_reason(GetLastError()));
}

InputFile::~InputFile() { CloseHandle(handle_); }

size_t InputFile::read(char* buffer, size_t size) {
    size_t done = 0;
    while (done < size) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(handle_, buffer + done, chunk, &got, nullptr))
            throw FileError("cannot read " + name_ + ": " + read_reason(GetLastError()));
        if (got == 0) break;
        done += got;
    }
    return done;
}

FileStamp InputFile::stamp() const { return stamp_of_handle(handle_); }

FileLock::FileLock(const std::string& file, std::chrono::milliseconds wait) : handle_(INVALID_HANDLE_VALUE) {
    const fs::path target(real_name(wide(file)));
    const fs::path lock = target.parent_path() / fs::u8path(lock_name_of(narrow(target.filename().wstring())));
    const std::string lock_name = narrow(lock.filename().wstring());
    Handle h(CreateFileW(lock.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_HIDDEN, nullptr));
    // Either access will do for the lock: a lock made by another user of a shared list still serves.
    if (!h.ok() && GetLastError() == ERROR_ACCESS_DENIED)
        h.h = CreateFileW(lock.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    if (!h.ok()) throw FileError("cannot lock " + file + " (" + lock_name + "): " + reason(GetLastError()));
    DWORD err = ERROR_SUCCESS;
    const bool got = poll_until(wait, [&] {
        OVERLAPPED at{};
        if (LockFileEx(h.h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return true;
        if (GetLastError() != ERROR_LOCK_VIOLATION && GetLastError() != ERROR_IO_PENDING) err = GetLastError();
        return err != ERROR_SUCCESS;
    });
    if (err != ERROR_SUCCESS) throw FileError("cannot lock " + file + " (" + lock_name + "): " + reason(err));
    if (!got)
        throw FileError("cannot change " + file + ": another program has held its lock (" + lock_name + ") for " +
                        seconds(wait) + " seconds");
    handle_ = h.h;
    h.h = INVALID_HANDLE_VALUE;
}

// Closing the handle lets go of its lock.
FileLock::~FileLock() { CloseHandle(handle_); }

#endif

std::string lock_name_of(const std::string& file) {
    return "." + fs::u8path(file).filename().u8string() + std::string(kLockTail);
}

std::optional<FileStamp> replace_file(const std::string& file, const std::string& text,
                                      const std::function<bool()>& still_current) {
    return replace(file, platform_text(text), still_current);
}

bool is_temporary_of(const std::string& file, const std::string& name) {
    return matches(fs::u8path(file).filename().u8string(), name);
}

namespace testing {
int (*before_step)(Step) = nullptr;
}  // namespace testing

}  // namespace vessik::platform
