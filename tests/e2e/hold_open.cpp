// Holds a file open the way other Windows programs do, for trying rewrites against it:
//
//   hold_open MODE FILE     MODE: crt, crt+delete, read, none, map
//
// crt: read access, sharing read and write (as the C runtime's fopen opens);
// crt+delete: the same, sharing delete too (as many editors and indexers do);
// read: sharing read only; none: sharing nothing; map: a mapped view of the
// whole file, its handle closed (as memory-mapped readers and scanners do).
// Prints "holding" once the file is held, then holds it until its standard
// input ends; a failure prints the Windows error number and exits 1.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

namespace {
int failed(const char* what) {
    std::printf("%s failed: error %lu\n", what, GetLastError());
    return 1;
}
}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc != 3) {
        std::printf("usage: hold_open crt|crt+delete|read|none|map FILE\n");
        return 2;
    }
    const std::wstring mode = argv[1];
    DWORD share = 0;
    if (mode == L"crt" || mode == L"map")
        share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    else if (mode == L"crt+delete")
        share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    else if (mode == L"read")
        share = FILE_SHARE_READ;
    else if (mode != L"none") {
        std::printf("unknown mode\n");
        return 2;
    }
    HANDLE file = CreateFileW(argv[2], GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return failed("CreateFileW");
    void* view = nullptr;
    if (mode == L"map") {
        HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        if (!mapping) return failed("CreateFileMappingW");
        view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
        if (!view) return failed("MapViewOfFile");
        // The view alone keeps the file in use, as it does for the programs imitated.
        CloseHandle(mapping);
        CloseHandle(file);
        file = INVALID_HANDLE_VALUE;
    }
    std::printf("holding\n");
    std::fflush(stdout);
    char line[256];
    while (std::fgets(line, sizeof line, stdin)) {
    }
    if (view) UnmapViewOfFile(view);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    LocalFree(argv);
    return 0;
}
