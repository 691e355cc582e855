// Stands in for a file type's handler in the end-to-end run under wine: each
// start appends one line to opened.log beside this program, in UTF-8:
// "argc=N [arg1] [arg2]...", the arguments as Windows split its command line.
#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {
std::string utf8(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string out(static_cast<size_t>(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}
}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) return 2;
    std::string line = "argc=" + std::to_string(argc - 1);
    for (int i = 1; i < argc; ++i) line += " [" + utf8(argv[i]) + "]";
    line += "\n";

    wchar_t log[MAX_PATH + 16];
    const DWORD len = GetModuleFileNameW(nullptr, log, MAX_PATH);
    if (len == 0 || len >= MAX_PATH) return 3;
    std::wstring path(log, len);
    path.resize(path.find_last_of(L'\\') + 1);
    path += L"opened.log";
    const HANDLE f = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return 4;
    DWORD written = 0;
    const BOOL ok = WriteFile(f, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(f);
    LocalFree(argv);
    return ok && written == line.size() ? 0 : 5;
}
