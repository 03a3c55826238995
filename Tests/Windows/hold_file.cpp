// Holds a file as a transfer holds its update file (open for reading, others
// may only read it) until it is ended, for the installer's test: the
// installer must refuse to replace or remove a file so held.
//
// Usage: hold_file.exe FILE READY   (READY is created once FILE is held)
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: hold_file FILE READY\n");
        return 2;
    }
    const HANDLE held = ::CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE)
    {
        std::fprintf(stderr, "hold_file: cannot open the file (error %lu)\n", ::GetLastError());
        return 1;
    }
    ::CloseHandle(::CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ::Sleep(INFINITE);
    return 0;
}
