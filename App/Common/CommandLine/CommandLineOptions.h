#pragma once

#include "includes/includes.h"

// The command line of kvq-t5-update, as scripts write it:
//
//   kvq-t5-update [OPTIONS] [status | update | list]
//   kvq-t5-update --help | --version
//
//   --file PATH  --device PATH  --wait[=SECONDS]  --yes  --json
//
// An option's value may follow it as the next argument or after "=" (not so
// for --wait, whose value is optional); "--" ends the options.  Given twice,
// an option's last value counts.
class CommandLineOptions
{
public:
    enum class Command
    {
        status,
        update,
        list,
        help,
        version
    };

    // What makes a command line wrong, with the argument at fault.
    enum class Problem
    {
        none,
        unknownOption,
        unknownCommand,   // also a second command
        missingValue,
        invalidValue
    };

    // Parses the arguments after the program's name.  With a problem, the
    // other fields but json are undefined.
    static CommandLineOptions parse(const juce::StringArray& arguments);

    Command command = Command::status;
    juce::String file;          // empty: the update file beside the program
    juce::String device;        // empty: the first controller
    bool wait = false;
    double waitSeconds = -1;    // with wait: the limit, or -1 for none
    bool yes = false;
    bool json = false;

    Problem problem = Problem::none;
    juce::String culprit;       // the argument the problem is about

private:
    bool takeOption(const juce::String& argument, const juce::StringArray& arguments, int& index);
    bool takeValue(const juce::String& option, const juce::String& argument, const juce::StringArray& arguments,
                   int& index, juce::String& value);
    bool takeWait(const juce::String& argument);
    bool takeCommand(const juce::String& argument, bool& commandGiven);
    void fail(Problem what, const juce::String& argument);
};
