#pragma once

#include "Platform/Console.h"

#include <windows.h>

// The console on Windows.  A console gets UTF-16 (WriteConsoleW,
// ReadConsoleW), whatever its code page; a file or a pipe gets UTF-8, as on
// Linux.
class WindowsConsole : public Console
{
public:
    bool isTerminal(Stream stream) const override;
    bool inputIsTerminal() const override;
    int columns(Stream stream) const override;
    void write(Stream stream, const juce::String& text) override;
    bool readLine(juce::String& line) override;

private:
    static HANDLE handle(Stream stream) noexcept;
    static bool isConsole(HANDLE handle) noexcept;
    static bool readConsoleLine(HANDLE input, juce::String& line);
    static bool readBytesLine(HANDLE input, juce::String& line);
};
