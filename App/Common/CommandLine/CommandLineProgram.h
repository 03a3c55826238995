#pragma once

#include "includes/includes.h"
#include "CommandLine/CommandLineOptions.h"
#include "CommandLine/CommandLineUpdater.h"
#include "Platform/Console.h"

// kvq-t5-update from its arguments to its exit status: the language chosen
// as the window program chooses it, the command line read, and the command
// run, with JUCE's message loop on the calling thread (no window, no
// connection to a display) for as long as the command needs it.
class CommandLineProgram
{
public:
    struct Identity
    {
        juce::String name = "kvq-t5-update";
        juce::String version;
    };

    CommandLineProgram(Console& console, const Identity& identity, const CommandLineUpdater::Settings& settings);

    // Runs the command; returns the exit status.  Status and update run the
    // message loop until they are done: JUCE's loop can be run once per
    // process only.
    int run(const juce::StringArray& arguments);

    // The commands that need no message loop, apart for in-process use:
    // the exit status, or nothing for status and update.
    std::optional<int> runWithoutLoop(const CommandLineOptions& options);

    juce::String helpText() const;

private:
    int showAndEnd(const CommandLineOptions& options);
    int usageError(const CommandLineOptions& options);
    int list(const CommandLineOptions& options);
    int runUpdater(const CommandLineOptions& options);

    Console& m_console;
    const Identity m_identity;
    const CommandLineUpdater::Settings m_settings;
};
