/*
 * Rebuilds a single command line from separate arguments.
 */
#include "Platform/ApplicationEntry.h"

juce::String Platform::joinArguments(const juce::StringArray& arguments)
{
    juce::StringArray words;
    // Only a space triggers quoting: a b becomes "a b", while empty arguments stay unquoted.
    for (const auto& argument : arguments)
        words.add(argument.containsChar(' ') && !argument.isQuotedString() ? argument.quoted('"') : argument);
    return words.joinIntoString(" ");
}

juce::String Platform::getCommandLine(int argc, char* argv[])
{
    return joinArguments(getArguments(argc, argv));
}
