/* What the Start-menu entry runs, as the vessik command does on Linux: starts vessik.exe of its own
 * folder in %APPDATA%\Vessik, made first with an empty list and the icon where either is missing.
 * An existing list is never opened for writing.
 *
 *   vessik-launch.exe                the panel
 *   vessik-launch.exe --running DIR  exit status 2 while a panel of DIR\vessik.exe runs, else 0
 *   vessik-launch.exe --close DIR    closes the panels of DIR\vessik.exe (the installer's use)
 */
#include <windows.h>
#include <shlobj.h>
#include <tlhelp32.h>
#include <wchar.h>

static const char empty_list[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<settings/>\r\n";

/* A message in English and in Simplified Chinese; %ls is the file or folder it is about. */
typedef struct {
    const wchar_t *english, *chinese;
} Text;

static const Text cannot_find = {L"Cannot find %ls", L"找不到 %ls"};
static const Text no_data_folder = {L"Cannot find the folder for application data",
                                    L"找不到存放应用程序数据的文件夹"};
static const Text cannot_use = {L"Cannot use %ls", L"无法使用 %ls"};
static const Text cannot_make_folder = {L"Cannot make the folder %ls", L"无法创建文件夹 %ls"};
static const Text cannot_write = {L"Cannot write %ls", L"无法写入 %ls"};
static const Text cannot_make = {L"Cannot make %ls", L"无法创建 %ls"};
static const Text cannot_copy_icon = {L"Cannot copy the icon to %ls", L"无法将图标复制到 %ls"};
static const Text cannot_start = {L"Cannot start %ls", L"无法启动 %ls"};

/* Simplified Chinese where the user's display language is: mainland China, Singapore, or
 * Chinese in Simplified characters without a country; Traditional Chinese is not it. */
static int speaks_chinese(void)
{
    LANGID language = GetUserDefaultUILanguage();
    return language == MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED) ||
           language == MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SINGAPORE) || language == 0x0004;
}

/* The system's reason (FormatMessage, in the user's language) after the message. */
static int fail(const Text *message, const wchar_t *path, DWORD error)
{
    const int chinese = speaks_chinese();
    wchar_t reason[512] = L"";
    wchar_t said[1024];
    wchar_t text[2048];
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, error, 0, reason,
                   sizeof reason / sizeof *reason, NULL);
    _snwprintf(said, sizeof said / sizeof *said, chinese ? message->chinese : message->english, path);
    said[sizeof said / sizeof *said - 1] = 0;
    _snwprintf(text, sizeof text / sizeof *text, chinese ? L"%ls：\n%ls" : L"%ls:\n%ls", said, reason);
    text[sizeof text / sizeof *text - 1] = 0;
    MessageBoxW(NULL, text, L"Vessik", MB_OK | MB_ICONERROR);
    return 1;
}

/* PATH of at most MAX_PATH-ish length joined from two parts; 0 when it does not fit. */
static int join(wchar_t *out, size_t size, const wchar_t *dir, const wchar_t *name)
{
    int n = _snwprintf(out, size, L"%ls\\%ls", dir, name);
    return n > 0 && (size_t)n < size;
}

static int own_dir(wchar_t *out, DWORD size)
{
    DWORD n = GetModuleFileNameW(NULL, out, size);
    if (n == 0 || n >= size)
        return 0;
    wchar_t *slash = wcsrchr(out, L'\\');
    if (!slash)
        return 0;
    *slash = 0;
    return 1;
}

static int launch(void)
{
    wchar_t here[MAX_PATH], program[MAX_PATH], icon[MAX_PATH], data[MAX_PATH], list[MAX_PATH],
        data_icon[MAX_PATH], command[MAX_PATH + 2];
    PWSTR appdata = NULL;
    if (!own_dir(here, MAX_PATH) || !join(program, MAX_PATH, here, L"vessik.exe") ||
        !join(icon, MAX_PATH, here, L"1.ico"))
        return fail(&cannot_find, L"vessik.exe", ERROR_FILENAME_EXCED_RANGE);
    HRESULT got = SHGetKnownFolderPath(&FOLDERID_RoamingAppData, KF_FLAG_CREATE, NULL, &appdata);
    if (FAILED(got))
        return fail(&no_data_folder, L"", (DWORD)got);
    int fits = join(data, MAX_PATH, appdata, L"Vessik");
    CoTaskMemFree(appdata);
    if (!fits || !join(list, MAX_PATH, data, L"default.xml") || !join(data_icon, MAX_PATH, data, L"1.ico"))
        return fail(&cannot_use, L"%APPDATA%\\Vessik", ERROR_FILENAME_EXCED_RANGE);

    if (!CreateDirectoryW(data, NULL) && GetLastError() != ERROR_ALREADY_EXISTS)
        return fail(&cannot_make_folder, data, GetLastError());
    /* CREATE_NEW: a list that is there, even one made a moment ago by another start, stays as it is. */
    HANDLE file = CreateFileW(list, GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        BOOL ok = WriteFile(file, empty_list, sizeof empty_list - 1, &written, NULL) &&
                  written == sizeof empty_list - 1 && FlushFileBuffers(file);
        DWORD error = GetLastError();
        CloseHandle(file);
        if (!ok) {
            DeleteFileW(list);
            return fail(&cannot_write, list, error);
        }
    } else if (GetLastError() != ERROR_FILE_EXISTS) {
        return fail(&cannot_make, list, GetLastError());
    }
    if (!CopyFileW(icon, data_icon, TRUE) && GetLastError() != ERROR_FILE_EXISTS)
        return fail(&cannot_copy_icon, data_icon, GetLastError());

    STARTUPINFOW startup = {0};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    _snwprintf(command, sizeof command / sizeof *command, L"\"%ls\"", program);
    command[sizeof command / sizeof *command - 1] = 0;
    if (!CreateProcessW(program, command, NULL, NULL, FALSE, 0, NULL, data, &startup, &process))
        return fail(&cannot_start, program, GetLastError());
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}

/* The processes whose program is DIR\vessik.exe, opened to be waited for and ended. */
typedef struct {
    HANDLE handles[MAXIMUM_WAIT_OBJECTS];
    DWORD ids[MAXIMUM_WAIT_OBJECTS];
    DWORD count;
} Panels;

static int find_panels(const wchar_t *dir, Panels *panels)
{
    wchar_t joined[MAX_PATH], program[MAX_PATH], image[MAX_PATH];
    panels->count = 0;
    if (!join(joined, MAX_PATH, dir, L"vessik.exe") || !GetFullPathNameW(joined, MAX_PATH, program, NULL))
        return 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    PROCESSENTRY32W entry = {0};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && panels->count < MAXIMUM_WAIT_OBJECTS;
         more = Process32NextW(snapshot, &entry)) {
        if (_wcsicmp(entry.szExeFile, L"vessik.exe") != 0)
            continue;
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE | PROCESS_TERMINATE, FALSE,
                                     entry.th32ProcessID);
        if (!process)
            continue;
        DWORD size = MAX_PATH;
        if (QueryFullProcessImageNameW(process, 0, image, &size) &&
            CompareStringOrdinal(image, -1, program, -1, TRUE) == CSTR_EQUAL) {
            panels->handles[panels->count] = process;
            panels->ids[panels->count++] = entry.th32ProcessID;
        } else {
            CloseHandle(process);
        }
    }
    CloseHandle(snapshot);
    return 1;
}

static BOOL CALLBACK close_windows_of(HWND window, LPARAM panels_pointer)
{
    const Panels *panels = (const Panels *)panels_pointer;
    DWORD id = 0;
    GetWindowThreadProcessId(window, &id);
    for (DWORD i = 0; i < panels->count; ++i)
        if (panels->ids[i] == id && IsWindowVisible(window))
            PostMessageW(window, WM_CLOSE, 0, 0);
    return TRUE;
}

/* Closed as the user would close them; the list is written after every change, so nothing is
 * lost. A panel still there after some seconds (a message box up, say) is ended. */
static int close_panels(const wchar_t *dir)
{
    Panels panels;
    if (!find_panels(dir, &panels))
        return 1;
    if (panels.count == 0)
        return 0;
    EnumWindows(close_windows_of, (LPARAM)&panels);
    if (WaitForMultipleObjects(panels.count, panels.handles, TRUE, 5000) != WAIT_OBJECT_0) {
        for (DWORD i = 0; i < panels.count; ++i)
            TerminateProcess(panels.handles[i], 0);
        WaitForMultipleObjects(panels.count, panels.handles, TRUE, 5000);
    }
    for (DWORD i = 0; i < panels.count; ++i)
        CloseHandle(panels.handles[i]);
    find_panels(dir, &panels);
    for (DWORD i = 0; i < panels.count; ++i)
        CloseHandle(panels.handles[i]);
    return panels.count == 0 ? 0 : 1;
}

static int running(const wchar_t *dir)
{
    Panels panels;
    if (!find_panels(dir, &panels))
        return 1;
    for (DWORD i = 0; i < panels.count; ++i)
        CloseHandle(panels.handles[i]);
    return panels.count ? 2 : 0;
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR line, int show)
{
    (void)instance;
    (void)previous;
    (void)line;
    (void)show;
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv && argc == 3 && wcscmp(argv[1], L"--close") == 0)
        return close_panels(argv[2]);
    if (argv && argc == 3 && wcscmp(argv[1], L"--running") == 0)
        return running(argv[2]);
    return launch();
}
