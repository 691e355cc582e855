#pragma once
// What the list tests share: writes that fail, a lock held as another writer would,
// lists in UTF-16, the rewrite hook and the lists most tests start from.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include "worded.h"
#include "list/listfile.h"
#include "panel_fixture.h"
#include "platform/replace_file.h"
#include "rewrite_steps.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

using vessik::list::Entry;
using Entries = std::vector<Entry>;
Q_DECLARE_METATYPE(Entries)

using fixture::files_here;
using fixture::put;
using fixture::slurp;
using fixture::Step;

namespace {

// While alive, no new list can be put in place of default.xml, though it can still
// be read: files may not grow past a few bytes (POSIX; root is not exempt), or
// another program holds the list open for reading only (Windows).
class WriteBlock {
public:
    WriteBlock() {
#ifdef _WIN32
        held_ = CreateFileW(L"default.xml", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
#else
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit small = old_;
        small.rlim_cur = 16;
        std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &small);
#endif
    }
    ~WriteBlock() {
#ifdef _WIN32
        CloseHandle(held_);
#else
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, SIG_DFL);
#endif
    }
    WriteBlock(const WriteBlock&) = delete;
    WriteBlock& operator=(const WriteBlock&) = delete;

private:
#ifdef _WIN32
    HANDLE held_;
#else
    rlimit old_{};
#endif
};

// The lock every rewrite takes, as a script would name it; it stays once made.
const QString kLock = ".default.xml.vessik.lock";
const QStringList kListAndLock = {kLock, "default.xml"};

// Holds an exclusive lock on a file, as another writer or a rewrite still
// writing its temporary file would, while alive: flock on POSIX (another open
// file conflicts even within one process), an exclusive open on Windows.
class Held {
public:
    explicit Held(const QString& name, bool share_read_write = true) {
#ifdef _WIN32
        const DWORD share = share_read_write ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE : 0;
        h_ = CreateFileW(reinterpret_cast<const wchar_t*>(name.utf16()), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                         OPEN_ALWAYS, 0, nullptr);
        OVERLAPPED at{};
        locked_ = h_ != INVALID_HANDLE_VALUE &&
                  (!share_read_write ||
                   LockFileEx(h_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at));
#else
        Q_UNUSED(share_read_write);
        fd_ = open(QFile::encodeName(name).constData(), O_RDONLY | O_CREAT, 0644);
        locked_ = fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) == 0;
#endif
    }
    ~Held() {
#ifdef _WIN32
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
#else
        if (fd_ >= 0) close(fd_);
#endif
    }
    bool locked() const { return locked_; }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

private:
#ifdef _WIN32
    HANDLE h_ = INVALID_HANDLE_VALUE;
#else
    int fd_ = -1;
#endif
    bool locked_ = false;
};

inline bool lock_is_free(const QString& name) { return Held(name).locked(); }

// A list in UTF-16, with a byte-order mark or without.
inline QByteArray utf16(const QString& text, bool big_endian, bool bom = true) {
    QByteArray out;
    if (bom) out += big_endian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    for (QChar c : text) {
        const char hi = static_cast<char>(c.unicode() >> 8), lo = static_cast<char>(c.unicode() & 0xFF);
        out += big_endian ? hi : lo;
        out += big_endian ? lo : hi;
    }
    return out;
}
// 並 (U+4E26) and 主 (U+4E3B) hold the bytes of "&" and ";" in UTF-16LE, ☻ (U+263B) both in UTF-16BE.
const QString kAmpersandBytes = QString::fromUtf8("C:\\\xE4\xB8\xA6\xE4\xB8\xBB\xE2\x98\xBB.txt");
const QString kUtf16List = "<?xml version=\"1.0\" encoding=\"UTF-16\"?><!DOCTYPE settings SYSTEM \"x.dtd\"><settings>"
                           "<OpenFile id=\"1\" FilePath=\"%1\"/></settings>";

// A rewrite's hook, set for one test: counts its calls and runs `what` at the first.
struct Hook {
    static inline int calls = 0;
    static inline std::function<void()> what;
    explicit Hook(std::function<void()> at_first = {}) {
        calls = 0;
        what = std::move(at_first);
        vessik::list::testing::before_rename = [](const std::string&) {
            if (++calls == 1 && what) what();
        };
    }
    ~Hook() {
        vessik::list::testing::before_rename = nullptr;
        what = nullptr;
    }
};

const QByteArray kHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
// As many UTF-16 units as the longest path a system allows.
const QByteArray kLongestPath =
    "\xE6\x96\x87" + QByteArray("\xF0\x9F\x98\x80").repeated(int(vessik::list::kMaxPathUnits / 2));
const QByteArray kThree = kHead +
                          "<settings>\n"
                          "\t<OpenFile id=\"1\" FilePath=\"C:\\a.txt\"/>\n"
                          "\t<OpenFile id=\"2\" FilePath=\"D:\\docs\\plan.xlsx\"/>\n"
                          "\t<OpenFile id=\"3\" FilePath=\"C:\\a.txt\"/>\n"
                          "</settings>\n";
}  // namespace
