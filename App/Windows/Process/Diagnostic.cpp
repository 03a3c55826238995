#include "Platform/Diagnostic.h"
#include "Process/WideText.h"

#include <windows.h>

#include <mutex>

namespace
{
// Where the lines go besides the debugger: the standard error the program
// was given (redirected to a file or a pipe, or a console's), else the
// console of the process that started it.  A GUI program has neither a
// console of its own nor, started from a console, its standard handles.
HANDLE errorOutput()
{
    static const HANDLE output = [] {
        const HANDLE given = ::GetStdHandle(STD_ERROR_HANDLE);
        if (given != nullptr && given != INVALID_HANDLE_VALUE)
            return given;
        if (!::AttachConsole(ATTACH_PARENT_PROCESS))
            return INVALID_HANDLE_VALUE;
        return ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    }();
    return output;
}

void writeTo(HANDLE output, const juce::String& line)
{
    // A console shows UTF-16 whatever its code page (bytes would be read in
    // the console's code page, which is not UTF-8).  Writing to anything
    // else fails; a console handle may not be open for reading, as asking
    // for its mode would need.
    const auto wide = WideText::fromString(line + "\r\n");
    DWORD written = 0;
    if (::WriteConsoleW(output, wide.data(), (DWORD) wide.size(), &written, nullptr))
        return;
    // A file or a pipe gets UTF-8, as on Linux.
    const auto bytes = (line + "\n").toStdString();
    ::WriteFile(output, bytes.data(), (DWORD) bytes.size(), &written, nullptr);
}
} // namespace

void Platform::writeDiagnosticLine(const juce::String& line)
{
    static std::mutex lock;
    const std::lock_guard<std::mutex> guard(lock);
    ::OutputDebugStringW(WideText::fromString(line + "\n").c_str());
    const HANDLE output = errorOutput();
    if (output != INVALID_HANDLE_VALUE)
        writeTo(output, line);
}
