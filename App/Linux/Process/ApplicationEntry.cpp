/*
 * Prepares a process for JUCE and hands over to it: fills closed standard streams, decodes the
 * command line, and passes argc and argv on unchanged.
 */
#include "Platform/ApplicationEntry.h"
#include "OutsideText/OutsideText.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

void Platform::openClosedStandardStreams()
{
    // A stream left closed would give its number to the next file or socket opened, which would
    // then receive whatever is printed.
    for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream)
    {
        if (::fcntl(stream, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number, which is this one: those below are open.
        const int opened = ::open("/dev/null", stream == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != stream)
        {
            ::dup2(opened, stream);
            ::close(opened);
        }
    }
}

juce::StringArray Platform::getArguments(int argc, char* argv[])
{
    juce::StringArray arguments;
    // Starts past argv[0], the program's own name, so an argc of 0 or 1 gives an empty list.
    for (int i = 1; i < argc; ++i)
        arguments.add(OutsideText::toString(argv[i]));
    return arguments;
}

int Platform::runJuceApplication(int argc, char* argv[])
{
    return juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
}
