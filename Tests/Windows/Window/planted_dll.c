/* A DLL that a download could have left beside a program: copied under the
 * name of a system DLL, it leaves "<its own path>.loaded", holding the path
 * of the program that loaded it, as soon as any program loads it.  It needs
 * no C runtime and exports nothing. */
#include <windows.h>

BOOL WINAPI plantedEntry(HINSTANCE self, DWORD reason, LPVOID reserved)
{
    (void) reserved;
    if (reason != DLL_PROCESS_ATTACH)
        return TRUE;

    WCHAR marker[MAX_PATH + 8];
    const DWORD length = GetModuleFileNameW(self, marker, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return TRUE;
    lstrcpyW(marker + length, L".loaded");

    WCHAR program[MAX_PATH];
    const DWORD programLength = GetModuleFileNameW(NULL, program, MAX_PATH);
    const HANDLE file = CreateFileW(marker, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file != INVALID_HANDLE_VALUE)
    {
        DWORD written = 0;
        WriteFile(file, program, programLength * sizeof(WCHAR), &written, NULL);
        CloseHandle(file);
    }
    return TRUE;
}
