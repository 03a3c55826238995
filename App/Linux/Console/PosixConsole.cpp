/*
 * Moves text between the program and descriptors 0, 1 and 2 by direct system calls, restarting
 * those a signal interrupts; a failed write silently drops the rest, and a failed read looks like
 * end of input.
 */
#include "Console/PosixConsole.h"

#include "OutsideText/OutsideText.h"

#include <cerrno>
#include <csignal>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

Console& Console::platform()
{
    // Built on the first call, which also makes SIGPIPE ignored process-wide.
    static PosixConsole console;
    return console;
}

// A reader that goes (`kvq-t5-update update --yes | head -n 1`) must not end
// the program in mid-update, as SIGPIPE would: the write fails instead.
PosixConsole::PosixConsole()
{
    std::signal(SIGPIPE, SIG_IGN);
}

int PosixConsole::descriptor(Stream stream) noexcept
{
    return stream == Stream::output ? STDOUT_FILENO : STDERR_FILENO;
}

bool PosixConsole::isTerminal(Stream stream) const
{
    return ::isatty(descriptor(stream)) == 1;
}

bool PosixConsole::inputIsTerminal() const
{
    return ::isatty(STDIN_FILENO) == 1;
}

int PosixConsole::columns(Stream stream) const
{
    winsize size {};
    // The call fails on a pipe or file; a reported width of 0 gives 80 too.
    if (::ioctl(descriptor(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

void PosixConsole::write(Stream stream, const juce::String& text)
{
    const char* bytes = text.toRawUTF8();
    size_t left = text.getNumBytesAsUTF8();
    while (left > 0)
    {
        const ssize_t written = ::write(descriptor(stream), bytes, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        // A write may be partial: 4 of 10 bytes taken leaves 6 for the next round.
        bytes += written;
        left -= (size_t) written;
    }
}

bool PosixConsole::readLine(juce::String& line)
{
    std::string bytes;
    for (;;)
    {
        // Single bytes, so that input after the newline stays unread for the next call.
        char c = 0;
        const ssize_t got = ::read(STDIN_FILENO, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            line = OutsideText::toString(bytes);
            // A last line without a newline still counts: "yes" then end gives true, the next call
            // false.
            return ! bytes.empty();
        }
        if (c == '\n')
            break;
        bytes += c;
    }
    line = OutsideText::toString(bytes);
    return true;
}
