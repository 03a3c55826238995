#include "Platform/ApplicationEntry.h"
#include "OutsideText/OutsideText.h"

juce::String Platform::getCommandLine(int argc, char* argv[])
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
    {
        const auto argument = OutsideText::toString(argv[i]);
        arguments.add(argument.containsChar(' ') && !argument.isQuotedString() ? argument.quoted('"') : argument);
    }
    return arguments.joinIntoString(" ");
}

int Platform::runJuceApplication(int argc, char* argv[])
{
    return juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
}
