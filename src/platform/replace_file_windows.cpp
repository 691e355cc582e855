// replace_file on Windows: a rename through the handle where the system has one,
// by name where not, in place while a reader forbids deletion; the list's
// attributes and access rights kept.
#include <algorithm>
#include <cstring>
#include <thread>

#include "platform/file_check_windows.h"
// after windows.h
#include <aclapi.h>

#include "platform/replace_file_common.h"

namespace fs = std::filesystem;

namespace vessik::platform {

using detail::Handle;
using detail::narrow;
using detail::not_regular;
using detail::reason;
using detail::stamp_of_handle;
using detail::stamp_of_name;
using detail::wide;
using testing::Step;

namespace {

// Makes a system call of a rewrite, unless a test fails it first: then the call
// returns 0 (FALSE) with the test's code as the last error.
template <typename Call>
auto attempt(Step step, Call call) -> decltype(call()) {
    if (const int code = detail::injected_failure(step)) {
        SetLastError(static_cast<DWORD>(code));
        return decltype(call())(0);
    }
    return call();
}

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

// Read through the new file's own handle; then by name, where the name still leads
// to it, as closing the handle may settle its times.
FileStamp written_stamp(Handle& h, const std::wstring& target) {
    const FileStamp mine = stamp_of_handle(h.h);
    h.reset();
    const FileStamp now = stamp_of_name(target);
    return now.exists && now.device == mine.device && now.inode == mine.inode ? now : mine;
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

std::string platform_text(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace

// A rewrite opens its temporary file for itself alone: while it lives, no one else can open it to delete it.
bool detail::remove_if_abandoned(const fs::path& path) { return DeleteFileW(path.c_str()) != 0; }

std::optional<FileStamp> detail::replace(const std::string& file, const std::string& lf_text,
                                         const std::function<bool()>& still_current) {
    auto fail = [&](FailureKind what, DWORD e) -> FileError { return FileError(what, {file, reason(e)}); };
    const std::wstring name = wide(file);

    // The real file behind a link, its attributes and its access rights.
    Handle old(CreateFileW(name.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!old.ok()) throw fail(FailureKind::cannot_write, GetLastError());
    if (const std::string what = not_regular(old.h); !what.empty())
        throw FileError(FailureKind::write_not_regular, {file, what});
    std::wstring target = name;
    wchar_t final_path[32768];
    const DWORD n = GetFinalPathNameByHandleW(old.h, final_path, 32768, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n > 0 && n < 32768) target.assign(final_path, n);
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(old.h, FileBasicInfo, &basic, sizeof basic))
        throw fail(FailureKind::cannot_write, GetLastError());
    // A read-only list stays as it is, as on Linux.
    if (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) throw fail(FailureKind::cannot_write, ERROR_ACCESS_DENIED);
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
    detail::clear_leftovers(dir, base);

    // Opened for us alone: no scanner can take hold of it between writing and renaming.
    Handle tmp;
    fs::path tmp_path;
    for (int i = 0; i < 16 && !tmp.ok(); ++i) {
        tmp_path = dir / fs::path(wide(detail::temporary_name(base)));
        tmp.h = CreateFileW(tmp_path.c_str(), GENERIC_WRITE | DELETE | WRITE_DAC | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, 0,
                            nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (!tmp.ok() && GetLastError() != ERROR_FILE_EXISTS) throw fail(FailureKind::cannot_write, GetLastError());
    }
    if (!tmp.ok()) throw fail(FailureKind::cannot_write, GetLastError());
    // Marked for deletion, the temporary file goes with our handle, whoever else looked at it.
    auto discard = [&] {
        FILE_DISPOSITION_INFO gone{TRUE};
        SetFileInformationByHandle(tmp.h, FileDispositionInfo, &gone, sizeof gone);
        tmp.reset();
    };

    const std::string text = platform_text(lf_text);
    DWORD e = write_all(tmp.h, text, Step::write);
    if (e == ERROR_SUCCESS && !attempt(Step::flush, [&] { return FlushFileBuffers(tmp.h); })) e = GetLastError();
    if (e != ERROR_SUCCESS) {
        discard();
        throw fail(FailureKind::cannot_write, e);
    }
    FILE_BASIC_INFO keep{};
    keep.FileAttributes = basic.FileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    if (keep.FileAttributes == 0) keep.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(tmp.h, FileBasicInfo, &keep, sizeof keep)) {
        e = GetLastError();
        discard();
        throw fail(FailureKind::cannot_keep_attributes, e);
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
            throw fail(FailureKind::cannot_keep_access_rights, e);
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
        throw fail(FailureKind::cannot_replace, in_place);
    }
    discard();
    throw fail(FailureKind::cannot_replace, e);
}

}  // namespace vessik::platform
