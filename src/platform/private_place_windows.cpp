#include "platform/private_place.h"

#include <windows.h>
#include <sddl.h>

#include <vector>

namespace vessik::platform {

namespace {

std::string utf8(const wchar_t* text, int length) {
    // The first call only measures. A length of -1 reads up to the null and counts it, so the
    // result then ends in a null character.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size : 0, '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    return out;
}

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
    // Expected to fail: with no buffer it only reports in size how many bytes the user's SID
    // record needs.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size ? size : 1);
    std::string id = "unknown";
    if (GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        wchar_t* text = nullptr;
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
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0 || length > MAX_PATH)
        return refused_place(prefix, FailureKind::no_temporary_folder, {});
    std::string folder = utf8(temp, static_cast<int>(length));
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    return {folder, prefix};
}

Found found_at(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        // A missing parent folder also means nothing is there; other errors, such as denied
        // access, give other.
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Found::nothing : Found::other;
    }
    // The attributes are those of a link itself, not of its target, so a symbolic link to a plain
    // file is other.
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE))
        return Found::other;
    return Found::own_file;
}

}  // namespace vessik::platform
