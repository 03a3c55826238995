#include "Platform/ApplicationEntry.h"
#include "OutsideText/OutsideText.h"

juce::StringArray Platform::getArguments(int argc, char* argv[])
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add(OutsideText::toString(argv[i]));
    return arguments;
}

int Platform::runJuceApplication(int argc, char* argv[])
{
    return juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
}
