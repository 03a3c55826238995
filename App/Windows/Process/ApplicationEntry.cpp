#include "Platform/ApplicationEntry.h"
#include "Process/WideText.h"

#include <windows.h>
#include <shellapi.h>

// A closed standard handle is null or invalid, never the number of a file
// opened later: nothing to do.
void Platform::openClosedStandardStreams() {}

// The C runtime's argv is in the ANSI code page, which cannot hold every
// name: the command line is read as the system keeps it, in UTF-16.
juce::StringArray Platform::getArguments(int, char*[])
{
    int count = 0;
    auto** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (arguments == nullptr)
        return {};

    juce::StringArray words;
    for (int i = 1; i < count; ++i)
        words.add(WideText::toString(arguments[i]));
    ::LocalFree(arguments);
    return words;
}

// A Windows GUI program: JUCE reads the command line from the system itself.
int Platform::runJuceApplication(int, char*[])
{
    return juce::JUCEApplicationBase::main();
}
