#include "Process/SystemLibraries.h"

#include <windows.h>

#include <cstdint>

// The first code of every program that links the program's code (the
// program itself, its tests and tools): the linker's entry point
// (cmake/PlatformWindows.cmake).  Before the C runtime starts, and with it
// anything that could load a DLL, DLLs are taken from the system's folder
// only, for the program's own loads and JUCE's and for the DLLs that those
// DLLs need; then the DLLs that the import table leaves out are loaded from
// there (SystemLibraries.h).

// The C runtime's entry points (mingw-w64's crtexe): each sets the runtime
// up, runs the static constructors, calls main and ends the process.
extern "C" int WinMainCRTStartup();
extern "C" int mainCRTStartup();
// The linker's name for the program's own image.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace
{
// The loader's own statuses for a missing DLL and a missing function.
constexpr UINT dllNotFound = 0xC0000135;
constexpr UINT entryPointNotFound = 0xC0000139;

bool isWindowsSubsystem()
{
    const auto image = reinterpret_cast<std::uintptr_t>(&__ImageBase);
    const auto* const headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(image + __ImageBase.e_lfanew);
    return headers->OptionalHeader.Subsystem == IMAGE_SUBSYSTEM_WINDOWS_GUI;
}

void writeToStandardError(const wchar_t* text)
{
    char bytes[1024];
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof(bytes), nullptr, nullptr);
    DWORD written = 0;
    if (length > 1)
        ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), bytes, static_cast<DWORD>(length - 1), &written, nullptr);
}

// "<program>.exe - System Error", as the loader titles its own message.
struct Caption
{
    wchar_t caption[MAX_PATH + 32];
};

Caption captionNamingTheProgram()
{
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    const wchar_t* name = path;
    for (const wchar_t* c = path; *c != L'\0'; ++c)
        if (*c == L'\\')
            name = c + 1;
    Caption caption;
    ::wsprintfW(caption.caption, L"%s - System Error", name);
    return caption;
}

// Ends the process as the loader ends one whose imports it cannot resolve:
// with the loader's status, after a message box (a window program) or a
// line on the standard error (a console program).
[[noreturn]] void refuseToStart(const SystemLibraries::Failure& failure)
{
    wchar_t text[512];
    if (failure.function == nullptr)
        ::wsprintfW(text, L"This program cannot start: %s is missing from the system folder.\n", failure.library);
    else
        ::wsprintfW(text, L"This program cannot start: the function %hs is missing from %s in the system folder.\n",
                    failure.function, failure.library);
    ::OutputDebugStringW(text);
    if (isWindowsSubsystem())
        ::MessageBoxW(nullptr, text, captionNamingTheProgram().caption, MB_OK | MB_ICONERROR);
    else
        writeToStandardError(text);
    ::ExitProcess(failure.function == nullptr ? dllNotFound : entryPointNotFound);
}
} // namespace

extern "C" int kvqProgramEntry()
{
    ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    SystemLibraries::Failure failure;
    if (!SystemLibraries::loadAll(failure))
        refuseToStart(failure);
    return isWindowsSubsystem() ? WinMainCRTStartup() : mainCRTStartup();
}
