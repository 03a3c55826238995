#include "Console/WindowsConsole.h"

#include "OutsideText/OutsideText.h"
#include "Process/WideText.h"

#include <string>

Console& Console::platform()
{
    static WindowsConsole console;
    return console;
}

HANDLE WindowsConsole::handle(Stream stream) noexcept
{
    return ::GetStdHandle(stream == Stream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool WindowsConsole::isConsole(HANDLE handle) noexcept
{
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

bool WindowsConsole::isTerminal(Stream stream) const
{
    return isConsole(handle(stream));
}

bool WindowsConsole::inputIsTerminal() const
{
    return isConsole(::GetStdHandle(STD_INPUT_HANDLE));
}

int WindowsConsole::columns(Stream stream) const
{
    CONSOLE_SCREEN_BUFFER_INFO info {};
    if (::GetConsoleScreenBufferInfo(handle(stream), &info))
        return info.srWindow.Right - info.srWindow.Left + 1;
    return 80;
}

void WindowsConsole::write(Stream stream, const juce::String& text)
{
    const HANDLE output = handle(stream);
    if (output == nullptr || output == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    if (isConsole(output))
    {
        const auto wide = WideText::fromString(text);
        ::WriteConsoleW(output, wide.data(), (DWORD) wide.size(), &written, nullptr);
        return;
    }
    const char* bytes = text.toRawUTF8();
    ::WriteFile(output, bytes, (DWORD) text.getNumBytesAsUTF8(), &written, nullptr);
}

bool WindowsConsole::readLine(juce::String& line)
{
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE)
        return false;
    return isConsole(input) ? readConsoleLine(input, line) : readBytesLine(input, line);
}

// The console hands over a whole line at a time, with its CR LF.  Ctrl+C
// cuts a read short without any text: that is no answer (the interruption
// takes its own way), and the read goes on.
bool WindowsConsole::readConsoleLine(HANDLE input, juce::String& line)
{
    wchar_t buffer[512];
    DWORD count = 0;
    for (;;)
    {
        ::SetLastError(ERROR_SUCCESS);
        count = 0;
        ::ReadConsoleW(input, buffer, (DWORD) std::size(buffer), &count, nullptr);
        if (count > 0)
            break;
        if (::GetLastError() != ERROR_OPERATION_ABORTED)
            return false;
    }
    line = WideText::toString(buffer, count).trimCharactersAtEnd("\r\n");
    return true;
}

bool WindowsConsole::readBytesLine(HANDLE input, juce::String& line)
{
    std::string bytes;
    char c = 0;
    DWORD count = 0;
    bool got = false;
    while (::ReadFile(input, &c, 1, &count, nullptr) && count == 1)
    {
        got = true;
        if (c == '\n')
            break;
        bytes += c;
    }
    line = OutsideText::toString(bytes).trimCharactersAtEnd("\r");
    return got;
}
