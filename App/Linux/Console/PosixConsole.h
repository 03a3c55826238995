#pragma once

#include "Platform/Console.h"

// The console on Linux: file descriptors 0, 1 and 2, UTF-8 throughout.
class PosixConsole : public Console
{
public:
    PosixConsole();

    bool isTerminal(Stream stream) const override;
    bool inputIsTerminal() const override;
    int columns(Stream stream) const override;
    void write(Stream stream, const juce::String& text) override;
    bool readLine(juce::String& line) override;

private:
    static int descriptor(Stream stream) noexcept;
};
