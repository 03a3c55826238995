#pragma once

#include "includes/includes.h"
#include "Platform/Console.h"

// The transfer's progress for a person: on a terminal one line redrawn in
// place (a bar, the percent, bytes of total and the time left); elsewhere,
// a log, one line each time another ten percent are reached, so that no
// carriage return ever lands in a file.  How often show() is called is the
// caller's business (the updater: ten times a second).
class ProgressLine
{
public:
    // `bytesFormat` and `timeLeftFormat` are the texts that place the bytes
    // ("%s of %s bytes") and the time left ("%s left").
    ProgressLine(Console& console, Console::Stream stream, const juce::String& bytesFormat,
                 const juce::String& timeLeftFormat);

    // `seconds` since any fixed moment, steadily increasing.
    void show(int percent, juce::int64 bytes, juce::int64 total, double seconds);
    // Ends the line in place, if one is shown.
    void end();

    // The line's text: bar, percent, bytes and (when known) time left.
    juce::String compose(int percent, juce::int64 bytes, juce::int64 total, double secondsLeft) const;
    // 75 seconds as "1:15", 3725 as "1:02:05".
    static juce::String duration(double seconds);

    static constexpr int BAR_WIDTH = 24;

private:
    double secondsLeft(juce::int64 bytes, juce::int64 total, double seconds);

    Console& m_console;
    const Console::Stream m_stream;
    const bool m_inPlace;
    const juce::String m_bytesFormat;
    const juce::String m_timeLeftFormat;

    juce::String m_shown;        // the line in place now
    int m_decadesShown = 0;      // tens of percent logged so far
    double m_firstSeconds = -1;  // when the first data bytes were confirmed
    juce::int64 m_firstBytes = 0;
};
