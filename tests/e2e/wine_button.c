/* Finds a visible button or check box by its text in any top-level window, as a test going through
 * an installer's pages needs to know which page is up and where to click:
 *   wine_button.exe TEXT
 * prints "checked X Y" or "unchecked X Y" and exits 0, X and Y on the screen: the middle of a
 * button, the middle of a check box's box; exits 1 when no such button is shown. */
#include <windows.h>
#include <stdio.h>
#include <wchar.h>

typedef struct {
    const wchar_t *text;
    HWND found;
} Search;

static BOOL CALLBACK look_at(HWND window, LPARAM search_pointer)
{
    Search *search = (Search *)search_pointer;
    wchar_t text[256], kind[32];
    if (!IsWindowVisible(window) || !GetClassNameW(window, kind, 32) || _wcsicmp(kind, L"Button") != 0)
        return TRUE;
    GetWindowTextW(window, text, 256);
    if (wcscmp(text, search->text) != 0)
        return TRUE;
    search->found = window;
    return FALSE;
}

static BOOL CALLBACK look_in(HWND top, LPARAM search)
{
    if (IsWindowVisible(top))
        EnumChildWindows(top, look_at, search);
    return ((Search *)search)->found == NULL;
}

int wmain(int argc, wchar_t **argv)
{
    if (argc != 2) {
        fputs("usage: wine_button TEXT\n", stderr);
        return 2;
    }
    Search search = {argv[1], NULL};
    EnumWindows(look_in, (LPARAM)&search);
    if (!search.found)
        return 1;
    RECT box;
    GetWindowRect(search.found, &box);
    LONG style = GetWindowLongW(search.found, GWL_STYLE) & BS_TYPEMASK;
    long half = (box.bottom - box.top) / 2;
    /* A check box's box is at its left end, as tall as the control. */
    long x = style == BS_CHECKBOX || style == BS_AUTOCHECKBOX ? box.left + half : (box.left + box.right) / 2;
    printf("%s %ld %ld\n", SendMessageW(search.found, BM_GETCHECK, 0, 0) == BST_CHECKED ? "checked" : "unchecked", x,
           box.top + half);
    return 0;
}
