/* Prints what Windows reads from a program's resources, as Explorer and the loader read them:
 * the version information, the application manifest and the sizes of the main icon.
 *   wine_resources.exe FILE
 * Lines: "version A.B.C.D", "<name>=<value>" for each string of the version block,
 * "icon <width>x<height>" for each image of the first icon group, then "manifest:" and its text. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

/* length counts wide characters, or is -1 for text that ends in a null. */
static void print_utf8(const wchar_t *text, int length)
{
    int size = WideCharToMultiByte(CP_UTF8, 0, text, length, NULL, 0, NULL, NULL);
    char *out = malloc(size + 1);
    WideCharToMultiByte(CP_UTF8, 0, text, length, out, size, NULL, NULL);
    /* Given an explicit length, the conversion adds no null, so the extra byte allocated above
       holds one for fputs. */
    out[size] = 0;
    fputs(out, stdout);
    free(out);
}

/* Returns 0 when the file has no version information. The pointers VerQueryValueW hands back lead
   into block, so it is freed only after the last string is printed. */
static int print_version(const wchar_t *file)
{
    static const wchar_t *names[] = {L"ProductName", L"ProductVersion", L"FileVersion", L"FileDescription",
                                     L"LegalCopyright", L"CompanyName", L"OriginalFilename"};
    DWORD handle = 0, size = GetFileVersionInfoSizeW(file, &handle);
    if (size == 0)
        return 0;
    void *block = malloc(size);
    if (!GetFileVersionInfoW(file, 0, size, block))
        return 0;
    VS_FIXEDFILEINFO *fixed;
    UINT length;
    if (VerQueryValueW(block, L"\\", (void **)&fixed, &length) && length >= sizeof *fixed)
        printf("version %u.%u.%u.%u\n", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
               HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
    struct { WORD language, codepage; } *translations;
    /* For this query length is in bytes, and 4 is one language and code page pair. Only the first
       pair is used. */
    if (VerQueryValueW(block, L"\\VarFileInfo\\Translation", (void **)&translations, &length) && length >= 4) {
        for (size_t i = 0; i < sizeof names / sizeof *names; ++i) {
            wchar_t path[128];
            wchar_t *value;
            /* The key needs four hex digits for each half: language 0x0409 with code page 0x04B0
               makes \StringFileInfo\040904b0\ProductName. */
            swprintf(path, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translations[0].language,
                     translations[0].codepage, names[i]);
            if (VerQueryValueW(block, path, (void **)&value, &length) && length > 0) {
                print_utf8(names[i], -1);
                putchar('=');
                /* length may count the closing null, so wcsnlen stops at the first null and never
                   looks beyond the value. */
                print_utf8(value, (int)wcsnlen(value, length));
                putchar('\n');
            }
        }
    }
    free(block);
    return 1;
}

/* Returning FALSE ends the enumeration after one name. An integer id is carried in the pointer
   itself, but a string name is copied because it need not outlive the callback. */
static BOOL CALLBACK first_group(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR found)
{
    (void)module;
    (void)type;
    *(LPCWSTR *)found = IS_INTRESOURCE(name) ? name : _wcsdup(name);
    return FALSE;
}

#pragma pack(push, 2)
/* Packing to 2 matches the resource's layout: an entry takes 14 bytes rather than 16, and the
   entries start at offset 6 rather than 8. */
typedef struct { BYTE width, height, colours, reserved; WORD planes, bits; DWORD bytes; WORD id; } IconEntry;
/* entries is declared with one element but count says how many really follow. */
typedef struct { WORD reserved, type, count; IconEntry entries[1]; } IconGroup;
#pragma pack(pop)

static void print_icons(HMODULE module)
{
    LPCWSTR name = NULL;
    /* The result is not tested, since the callback's early stop also makes it FALSE; name staying
       NULL tells that there is no group. */
    EnumResourceNamesW(module, (LPCWSTR)RT_GROUP_ICON, first_group, (LONG_PTR)&name);
    HRSRC found = name ? FindResourceW(module, name, (LPCWSTR)RT_GROUP_ICON) : NULL;
    if (!found)
        return;
    const IconGroup *group = LockResource(LoadResource(module, found));
    for (WORD i = 0; group && i < group->count; ++i) {
        /* 0 stands for 256. */
        int width = group->entries[i].width ? group->entries[i].width : 256;
        int height = group->entries[i].height ? group->entries[i].height : 256;
        printf("icon %dx%d\n", width, height);
    }
}

static void print_manifest(HMODULE module)
{
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), (LPCWSTR)RT_MANIFEST);
    if (!found)
        return;
    /* The manifest carries no closing null to rely on, so its size decides how much is written. */
    DWORD size = SizeofResource(module, found);
    const char *text = LockResource(LoadResource(module, found));
    if (!text)
        return;
    puts("manifest:");
    fwrite(text, 1, size, stdout);
    putchar('\n');
}

int wmain(int argc, wchar_t **argv)
{
    if (argc != 2) {
        fputs("usage: wine_resources FILE\n", stderr);
        return 2;
    }
    /* Loaded as data, the file is mapped without running its code. */
    HMODULE module = LoadLibraryExW(argv[1], NULL, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module) {
        fprintf(stderr, "cannot load %ls: error %lu\n", argv[1], GetLastError());
        return 1;
    }
    /* Opens the file by name, apart from module; the result is ignored, so a file without version
       information still gets its icons and manifest printed. */
    print_version(argv[1]);
    print_icons(module);
    print_manifest(module);
    FreeLibrary(module);
    return 0;
}
