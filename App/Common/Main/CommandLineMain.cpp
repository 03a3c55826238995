// kvq-t5-update: the command-line updater, beside the window program and
// built from the same code.
#include "CommandLine/CommandLineProgram.h"
#include "OutsideText/OutsideText.h"
#include "Platform/ApplicationEntry.h"

int main(int argc, char* argv[])
{
    Platform::openClosedStandardStreams();
    // JUCE and the C library read argv again later (see OutsideText).
    OutsideText::makeArgumentsWellFormed(argc, argv);
    CommandLineProgram program(Console::platform(), { "kvq-t5-update", KVQ_PROGRAM_VERSION }, {});
    return program.run(Platform::getArguments(argc, argv));
}
