#include "CommandLine/ProgressLine.h"

#include "Formatted/Formatted.h"

#include <cmath>

namespace
{
// The terminal columns a character takes: two for the wide and full-width
// characters of Chinese, Japanese and Korean (the blocks of Unicode's East
// Asian Width "W" and "F" that texts use), one for the rest.
int columnsOf(juce::juce_wchar c)
{
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF)
                      || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF)
                      || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F)
                      || (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6)
                      || (c >= 0x20000 && c <= 0x3FFFD);
    return wide ? 2 : 1;
}

int columnsOf(const juce::String& text)
{
    int columns = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        columns += columnsOf(*p);
    return columns;
}

// As much of the text from its start as fits in `columns`.
juce::String fitted(const juce::String& text, int columns)
{
    int used = 0, characters = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty() && used + columnsOf(*p) <= columns; ++p, ++characters)
        used += columnsOf(*p);
    return text.substring(0, characters);
}
} // namespace

ProgressLine::ProgressLine(Console& console, Console::Stream stream, const juce::String& bytesFormat,
                           const juce::String& timeLeftFormat)
    : m_console(console),
      m_stream(stream),
      m_inPlace(console.isTerminal(stream)),
      m_bytesFormat(bytesFormat),
      m_timeLeftFormat(timeLeftFormat)
{
}

void ProgressLine::show(int percent, juce::int64 bytes, juce::int64 total, double seconds)
{
    percent = juce::jlimit(0, 100, percent);
    const juce::String line = compose(percent, bytes, total, secondsLeft(bytes, total, seconds));
    if (! m_inPlace)
    {
        if (percent / 10 > m_decadesShown)
        {
            m_decadesShown = percent / 10;
            m_console.write(m_stream, line + "\n");
        }
        return;
    }

    if (line == m_shown)
        return;
    // Blanks cover what a longer line before left; the line stays short of
    // the last column, where a terminal would wrap and break the redrawing.
    // Both are counted in columns, which a Chinese, Japanese or Korean
    // character takes two of.
    const int width = m_console.columns(m_stream) - 1;
    const juce::String text = fitted(line, width);
    const int cover = juce::jmin(columnsOf(m_shown), width) - columnsOf(text);
    m_console.write(m_stream, "\r" + text + juce::String::repeatedString(" ", juce::jmax(0, cover)));
    m_shown = text;
}

void ProgressLine::end()
{
    if (m_inPlace && m_shown.isNotEmpty())
        m_console.write(m_stream, "\n");
    m_shown.clear();
}

juce::String ProgressLine::compose(int percent, juce::int64 bytes, juce::int64 total, double left) const
{
    const int filled = BAR_WIDTH * percent / 100;
    juce::String line = "[" + juce::String::repeatedString("#", filled)
                      + juce::String::repeatedString("-", BAR_WIDTH - filled) + "] "
                      + juce::String(percent).paddedLeft(' ', 3) + " %  "
                      + formatted(m_bytesFormat.toRawUTF8(), juce::String(bytes).toRawUTF8(),
                                  juce::String(total).toRawUTF8());
    if (left >= 0)
        line += "  " + formatted(m_timeLeftFormat.toRawUTF8(), duration(left).toRawUTF8());
    return line;
}

juce::String ProgressLine::duration(double seconds)
{
    const auto whole = (juce::int64) std::ceil(seconds);
    const auto hours = whole / 3600;
    const auto minutes = (whole / 60) % 60;
    const auto rest = juce::String(whole % 60).paddedLeft('0', 2);
    if (hours > 0)
        return juce::String(hours) + ":" + juce::String(minutes).paddedLeft('0', 2) + ":" + rest;
    return juce::String(minutes) + ":" + rest;
}

// From the rate since the first confirmed bytes; unknown (-1) until the
// rate can be had.
double ProgressLine::secondsLeft(juce::int64 bytes, juce::int64 total, double seconds)
{
    if (bytes <= 0)
        return -1;
    if (m_firstSeconds < 0)
    {
        m_firstSeconds = seconds;
        m_firstBytes = bytes;
        return -1;
    }
    const double elapsed = seconds - m_firstSeconds;
    const auto sent = bytes - m_firstBytes;
    if (elapsed <= 0 || sent <= 0)
        return -1;
    return (double) juce::jmax<juce::int64>(0, total - bytes) * elapsed / (double) sent;
}
