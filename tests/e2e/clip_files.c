/* Puts files on the Windows clipboard as Explorer's Copy does: a CF_HDROP file list
 * (a DROPFILES block and the paths in wide characters, each ended by a null, the
 * list by another).
 *   clip_files.exe PATH...
 * Exits 0 once the clipboard holds them; the data stays there after it ends. */
#include <windows.h>
#include <shlobj.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

static int fail(const char *what)
{
    fprintf(stderr, "clip_files: %s failed (error %lu)\n", what, (unsigned long)GetLastError());
    return 1;
}

int wmain(int argc, wchar_t **argv)
{
    if (argc < 2) {
        fputs("usage: clip_files PATH...\n", stderr);
        return 2;
    }
    size_t chars = 1; /* the list's own closing null */
    for (int i = 1; i < argc; ++i)
        chars += wcslen(argv[i]) + 1;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + chars * sizeof(wchar_t));
    if (!block)
        return fail("GlobalAlloc");
    DROPFILES *files = GlobalLock(block);
    files->pFiles = sizeof(DROPFILES);
    files->fWide = TRUE;
    wchar_t *at = (wchar_t *)((char *)files + sizeof(DROPFILES));
    for (int i = 1; i < argc; ++i) {
        const size_t n = wcslen(argv[i]) + 1;
        memcpy(at, argv[i], n * sizeof(wchar_t));
        at += n;
    }
    GlobalUnlock(block);

    if (!OpenClipboard(NULL)) {
        GlobalFree(block);
        return fail("OpenClipboard");
    }
    if (!EmptyClipboard()) {
        CloseClipboard();
        GlobalFree(block);
        return fail("EmptyClipboard");
    }
    /* The clipboard owns the block once this succeeds. */
    if (!SetClipboardData(CF_HDROP, block)) {
        const int rc = fail("SetClipboardData");
        CloseClipboard();
        GlobalFree(block);
        return rc;
    }
    if (!CloseClipboard())
        return fail("CloseClipboard");
    return 0;
}
