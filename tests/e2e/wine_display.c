/* Changes the screen's resolution as a user does in the display settings; in wine's virtual
 * desktop that resizes the desktop, and every program is told as on Windows.
 *   wine_display.exe WIDTH HEIGHT
 * Prints the size the system then reports; exits 0 when the change was made. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

int wmain(int argc, wchar_t **argv)
{
    if (argc != 3) {
        fputs("usage: wine_display WIDTH HEIGHT\n", stderr);
        return 2;
    }
    DEVMODEW mode = {0};
    mode.dmSize = sizeof mode;
    mode.dmPelsWidth = (DWORD)_wtoi(argv[1]);
    mode.dmPelsHeight = (DWORD)_wtoi(argv[2]);
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    LONG result = ChangeDisplaySettingsExW(NULL, &mode, NULL, 0, NULL);
    printf("%dx%d\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    if (result != DISP_CHANGE_SUCCESSFUL) {
        fprintf(stderr, "ChangeDisplaySettingsEx: %ld\n", result);
        return 1;
    }
    return 0;
}
