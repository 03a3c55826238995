#pragma once

#include "includes/includes.h"

namespace Platform
{
// First thing in main: standard input, output and error that the launch
// left closed are opened on the null device.  Otherwise the next file or
// socket opened (JUCE's message socket, a device) takes their place, and
// what is written to standard output or error goes into it.
void openClosedStandardStreams();

// This launch's arguments after the program's name, as well-formed text
// however the system handed them over.
juce::StringArray getArguments(int argc, char* argv[]);

// This launch's command line, as JUCE gives it to the application: the
// arguments joined by spaces, those holding a space quoted.
juce::String getCommandLine(int argc, char* argv[]);

// Arguments joined as getCommandLine joins them (the same on every platform).
juce::String joinArguments(const juce::StringArray& arguments);

// Runs the application that juce::JUCEApplicationBase::createInstance makes,
// started as the platform starts a GUI program, until it quits; returns the
// process's exit status.
int runJuceApplication(int argc, char* argv[]);
} // namespace Platform
