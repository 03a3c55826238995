#include "Platform/Diagnostic.h"
#include "Process/WideText.h"

#include <windows.h>

#include <mutex>

namespace
{
// The standard error the program was given (redirected to a file or a pipe,
// or a console's), looked at before any line is written; else null.  A GUI
// program started from a console gets no standard handles.
HANDLE givenErrorOutput()
{
    static const HANDLE given = [] {
        const HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
        return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
    }();
    return given;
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

// Writes a line to the console of the process that started this one, if it
// has one.  The program joins that console for the line alone: a process
// attached to a console is ended by the console's Ctrl+C and by its closing,
// which must not end an update.
void writeToParentConsole(const juce::String& line)
{
    if (!::AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    const HANDLE console = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         nullptr, OPEN_EXISTING, 0, nullptr);
    if (console != INVALID_HANDLE_VALUE)
    {
        writeTo(console, line);
        ::CloseHandle(console);
    }
    ::FreeConsole();
}
} // namespace

void Platform::writeDiagnosticLine(const juce::String& line)
{
    static std::mutex lock;
    const std::lock_guard<std::mutex> guard(lock);
    ::OutputDebugStringW(WideText::fromString(line + "\n").c_str());
    if (const HANDLE given = givenErrorOutput())
        writeTo(given, line);
    else
        writeToParentConsole(line);
}
