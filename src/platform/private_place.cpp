/*
 * Finds a folder and a name prefix that belong to the current user, and tells what already sits at
 * a path without opening it. The Windows half builds a pipe prefix from session and SID and takes
 * the temporary folder; the other half tries the runtime folder, then a per-user folder under the
 * temporary one, and puts both through the same ownership and mode check. Failure comes back as an
 * empty folder with the problem filled in, not as an exception.
 */
#include "platform/private_place.h"

#ifdef _WIN32

#include <windows.h>
#include <sddl.h>

#include <vector>

namespace vessik::platform {

namespace {

// Converts in two passes, the first only measuring. A length of -1 means text ends at its null,
// and the result then counts that null as a character.
std::string utf8(const wchar_t* text, int length) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size : 0, '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    return out;
}

// The length is passed explicitly, so no null is counted here; empty text measures 0 and gives an
// empty string.
std::wstring wide(const std::string& text) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(size > 0 ? size : 0, L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

}  // namespace

std::string user_id() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return "unknown";
    DWORD size = 0;
    // Called without a buffer it fails as expected, but leaves the needed byte count in size.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size ? size : 1);
    std::string id = "unknown";
    if (GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        wchar_t* text = nullptr;
        // The SID lies inside buffer, which must live until the conversion is done; the text is a
        // separate allocation that LocalFree returns.
        if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
            id = utf8(text, -1);
            if (!id.empty())
                id.pop_back();  // the terminating null came along
            LocalFree(text);
        }
    }
    CloseHandle(token);
    return id;
}

PrivatePlace private_place() {
    // Pipes are one namespace for the whole machine: the name carries the user
    // and the logon session, and the server lets only the user in.
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    const std::string prefix = "vessik-" + std::to_string(session) + "-" + user_id() + "-";
    wchar_t temp[MAX_PATH + 1];
    // On success the length leaves out the null; a larger value than MAX_PATH is the room it would
    // have needed, with temp not usable.
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0 || length > MAX_PATH)
        return {"", prefix, "the temporary folder cannot be found"};
    std::string folder = utf8(temp, static_cast<int>(length));
    // Three characters are kept so that a drive root such as "C:\" stays whole, while "C:\Temp\"
    // becomes "C:\Temp".
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    return {folder, prefix, ""};
}

Found found_at(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        // Only a missing file or parent folder counts as nothing; after another error, such as
        // denied access, the name may be taken.
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Found::nothing : Found::other;
    }
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE))
        return Found::other;
    return Found::own_file;
}

}  // namespace vessik::platform

#else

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
    // lstat describes a link itself; stat would follow it and the link test below could never
    // match.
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
        // A trailing slash would make lstat follow a link, hiding it from the check. A lone "/" is
        // kept.
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        // A refusal here is not final: control falls through to the temporary folder, and a later
        // problem replaces this reason.
        if (own_private_folder(folder, why))
            return {folder, folder + "/", ""};
    }
    std::string base = temp.empty() ? std::string("/tmp") : temp;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    // With temp "/tmp/" and user id 1000 this is "/tmp/vessik-1000", and the prefix is the same
    // with a slash added.
    const std::string folder = base + "/vessik-" + user_id();
    // Only a folder made just now has its mode set; one that already existed goes to the check
    // below unchanged.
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
    // A relative TMPDIR is passed over, since the folder would then depend on where the program
    // was started.
    return private_place(std::getenv("XDG_RUNTIME_DIR"), temp && temp[0] == '/' ? temp : "/tmp");
}

Found found_at(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return errno == ENOENT ? Found::nothing : Found::other;
    // Ownership comes before type, so another user's regular file or socket is other.
    if (st.st_uid != getuid())
        return Found::other;
    if (S_ISREG(st.st_mode))
        return Found::own_file;
    if (S_ISSOCK(st.st_mode))
        return Found::own_socket;
    return Found::other;
}

}  // namespace vessik::platform

#endif
