/*
 * Turns the arguments into a CommandLineOptions in one pass from left to right. parse hands them
 * to takeOption or takeCommand, which write straight into the fields of the result; takeOption
 * passes options with a value on to takeValue or takeWait. The first mistake is recorded through
 * fail and ends the pass, so it is problem, not the bool results, that parse goes by.
 */
#include "CommandLine/CommandLineOptions.h"

// With "--bogus --json" the pass ends before --json is reached, so after a problem json is looked
// up again in the raw arguments; a --json behind "--" does not count.
CommandLineOptions CommandLineOptions::parse(const juce::StringArray& arguments)
{
    CommandLineOptions options;
    bool commandGiven = false;
    bool optionsEnded = false;
    for (int i = 0; i < arguments.size() && options.problem == Problem::none; ++i)
    {
        const juce::String& argument = arguments[i];
        // Only the first "--" ends the options; after it "--yes" or another "--" goes to
        // takeCommand and is refused, as a lone "-" is.
        if (! optionsEnded && argument == "--")
            optionsEnded = true;
        else if (! optionsEnded && argument.startsWith("-") && argument != "-")
            options.takeOption(argument, arguments, i);
        else
            options.takeCommand(argument, commandGiven);
    }
    // A program that asks for JSON learns of a wrong command line that way too.
    if (options.problem != Problem::none)
        options.json = arguments.indexOf("--json") >= 0
                       && (arguments.indexOf("--") < 0 || arguments.indexOf("--json") < arguments.indexOf("--"));
    return options;
}

void CommandLineOptions::fail(Problem what, const juce::String& argument)
{
    problem = what;
    culprit = argument;
}

bool CommandLineOptions::takeOption(const juce::String& argument, const juce::StringArray& arguments, int& index)
{
    const juce::String name = argument.upToFirstOccurrenceOf("=", false, false);
    const bool hasValue = argument.containsChar('=');

    if (name == "--file" || name == "--device")
        return takeValue(name, argument, arguments, index, name == "--file" ? file : device);
    if (name == "--wait")
        return takeWait(argument);

    // Compared with the whole argument, so "--yes=1" matches neither flag and ends below as
    // invalidValue, while "--bogus=1" becomes unknownOption.
    const std::pair<const char*, bool*> flags[] = { { "--yes", &yes }, { "--json", &json } };
    for (const auto& [flag, value] : flags)
        if (argument == flag)
            return *value = true;

    if (argument == "--help" || argument == "--version")
    {
        // Asked for anywhere, help wins over everything but a wrong argument.
        if (command != Command::help)
            command = argument == "--help" ? Command::help : Command::version;
        return true;
    }
    fail(hasValue && (name == "--yes" || name == "--json" || name == "--help" || name == "--version")
             ? Problem::invalidValue
             : Problem::unknownOption,
         argument);
    return false;
}

bool CommandLineOptions::takeValue(const juce::String& option, const juce::String& argument,
                                   const juce::StringArray& arguments, int& index, juce::String& value)
{
    // The next argument is taken whatever it looks like: "--file --json" makes "--json" the path.
    // index is parse's loop counter, and advancing it keeps the value from being read again as an
    // argument.
    if (argument.containsChar('='))
        value = argument.fromFirstOccurrenceOf("=", false, false);
    else if (index + 1 < arguments.size())
        value = arguments[++index];
    else
        value.clear();

    if (value.isEmpty())
    {
        fail(Problem::missingValue, option);
        return false;
    }
    return true;
}

// Whole seconds, or a fraction of them: --wait=0.5.
bool CommandLineOptions::takeWait(const juce::String& argument)
{
    wait = true;
    // A plain --wait after --wait=5 lifts the limit again.
    waitSeconds = -1;
    if (! argument.containsChar('='))
        return true;

    const juce::String value = argument.fromFirstOccurrenceOf("=", false, false);
    // "5." and ".5" pass; "-1", "1e3" and "1.2.3" do not. Without a point both indexes are -1 and
    // so agree.
    const bool number = value.isNotEmpty() && value.containsOnly("0123456789.")
                        && value.indexOfChar('.') == value.lastIndexOfChar('.') && value != ".";
    if (! number)
    {
        fail(Problem::invalidValue, argument);
        return false;
    }
    waitSeconds = value.getDoubleValue();
    return true;
}

bool CommandLineOptions::takeCommand(const juce::String& argument, bool& commandGiven)
{
    const std::pair<const char*, Command> commands[] = { { "status", Command::status },
                                                         { "update", Command::update },
                                                         { "list", Command::list } };
    for (const auto& [name, value] : commands)
        if (argument == name && ! commandGiven)
        {
            // Set even when help or version is kept, so "--help status list" still fails on list.
            commandGiven = true;
            if (command != Command::help && command != Command::version)
                command = value;
            return true;
        }
    fail(Problem::unknownCommand, argument);
    return false;
}
