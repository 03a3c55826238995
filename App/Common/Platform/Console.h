#pragma once

#include "includes/includes.h"

// A command-line program's standard streams, as a person at a terminal or a
// program reading them sees them.  The platform's console works on the
// process's own streams; tests put one of their own in its place.
class Console
{
public:
    enum class Stream
    {
        output,
        error
    };

    virtual ~Console() = default;

    // Whether a person reads the stream: a terminal (a console on Windows),
    // not a file or a pipe.
    virtual bool isTerminal(Stream stream) const = 0;
    // Whether standard input comes from a terminal.
    virtual bool inputIsTerminal() const = 0;
    // The terminal's width in columns; 80 where it cannot be had.
    virtual int columns(Stream stream) const = 0;

    // Writes the text as it is (the caller ends its lines).  A file or a pipe
    // gets UTF-8; a terminal gets what it shows as that text.  A write that
    // fails (the reader has gone) is dropped.
    virtual void write(Stream stream, const juce::String& text) = 0;

    // Reads one line of standard input, without its end, blocking the
    // calling thread until it is there; false at the end of the input.
    virtual bool readLine(juce::String& line) = 0;

    // The process's own streams.
    static Console& platform();
};
