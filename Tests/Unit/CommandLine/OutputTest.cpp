/*
 * Drives ProgressLine and JsonEvents against a ScriptedConsole and compares the exact text that
 * reaches its streams. The progress tests pass the time in as an argument, so rates and time left
 * come out the same on each run without waiting. The console's terminal flag decides between
 * redrawing one line in place and appending lines as in a log. The JSON tests look at whole lines,
 * since programs read them one at a time.
 */
#include <gtest/gtest.h>

#include "CommandLine/JsonEvents.h"
#include "CommandLine/ProgressLine.h"

#include "ScriptedConsole.h"

// What the command-line updater writes: the progress line on a terminal and
// in a log, and the JSON events.

namespace
{
ProgressLine progressLine(ScriptedConsole& console)
{
    return ProgressLine(console, Console::Stream::output, "%s of %s bytes", "%s left");
}

TEST(ProgressLine, OnATerminalRedrawsOneLineInPlaceWhenItsTextChanges)
{
    ScriptedConsole console;
    console.outputIsTerminal = true;
    auto line = progressLine(console);
    line.show(0, 0, 1000, 10.0);
    line.show(0, 0, 1000, 10.05);    // the same text: not drawn again
    line.show(25, 250, 1000, 11.0);  // the first bytes: no rate yet
    line.show(50, 500, 1000, 12.0);  // 250 bytes a second, 500 to go
    line.end();

    const auto text = console.output();
    // The first line feed is also the last character, so only end() has written one.
    EXPECT_EQ(text.indexOfChar('\n'), text.length() - 1) << "one line: " << text;
    // Counts the carriage returns, one for each drawing: four calls to show, of which the second
    // drew nothing.
    EXPECT_EQ(text.length() - text.replace("\r", "").length(), 3) << text;
    EXPECT_TRUE(text.contains("\r[############------------]  50 %  500 of 1000 bytes  0:02 left\n")) << text;
}

TEST(ProgressLine, CoversWhatALongerLineLeftWithBlanks)
{
    ScriptedConsole console;
    console.outputIsTerminal = true;
    auto line = progressLine(console);
    line.show(50, 500, 1000, 1.0);
    // Two characters shorter than the line before (5 instead of 500), hence the two blanks at the
    // end. Without them the terminal would keep the old line's last characters. The count has gone
    // back, so no time left is shown.
    line.show(50, 5, 1000, 2.0);
    EXPECT_TRUE(console.output().endsWith("\r[############------------]  50 %  5 of 1000 bytes  "))
        << console.output();
}

// Counted in columns: each character of these texts outside ASCII is a
// Japanese one, which takes two.
TEST(ProgressLine, NeverReachesTheLastColumnOfANarrowTerminal)
{
    const auto columns = [](const juce::String& text) {
        int count = 0;
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
            count += *p < 0x80 ? 1 : 2;
        return count;
    };
    // Spelled as UTF-8 bytes so that the text does not depend on the encoding the compiler assumes
    // for the source.
    const std::pair<const char*, const char*> formats[] = {
        { "%s of %s bytes", "%s left" },
        { "%s / %s \xe3\x83\x90\xe3\x82\xa4\xe3\x83\x88", "\xe6\xae\x8b\xe3\x82\x8a %s" }, // バイト, 残り
    };
    for (const auto& [bytes, left] : formats)
    {
        ScriptedConsole console;
        console.outputIsTerminal = true;
        console.width = 50;
        ProgressLine line(console, Console::Stream::output, juce::String::fromUTF8(bytes), juce::String::fromUTF8(left));
        line.show(30, 300, 1000, 1.0);
        // A second count gives a rate, so the time left joins the line and makes it longest; the
        // shorter line after it tests that the covering blanks fit too.
        line.show(40, 400, 1000, 2.0);
        line.show(50, 5, 1000, 3.0);
        // Each piece between carriage returns is one drawing. The limit is one less than the width
        // of 50, because a character in the last column can make a terminal wrap, and a carriage
        // return would then no longer reach the start of the same line.
        for (const auto& shown : juce::StringArray::fromTokens(console.output(), "\r", ""))
            EXPECT_LE(columns(shown), 49) << shown;
    }
}

TEST(ProgressLine, InALogWritesOneLinePerTenPercentAndNoCarriageReturn)
{
    ScriptedConsole console;
    auto line = progressLine(console);
    // Steps of 3 miss most multiples of ten, so a line is due at the first value in each new ten:
    // 12, 21, 30, 42, 51, 60, 72, 81, 90 and finally 100, ten lines in all. The 0 at the start
    // gets none.
    for (int percent = 0; percent <= 100; percent += 3)
        line.show(percent, percent * 10, 1000, percent / 10.0);
    line.show(100, 1000, 1000, 11.0);
    line.end();

    const auto text = console.output();
    EXPECT_FALSE(text.containsChar('\r'));
    const auto lines = juce::StringArray::fromLines(text.trimEnd());
    ASSERT_EQ(lines.size(), 10) << text;
    EXPECT_TRUE(lines[0].contains(" 12 %")) << lines[0];
    EXPECT_TRUE(lines[9].contains("100 %")) << lines[9];
}

TEST(ProgressLine, TimeLeftReadsAsMinutesOrHours)
{
    EXPECT_EQ(ProgressLine::duration(0), "0:00");
    // Part of a second counts as a whole one: 74.2 becomes 75 seconds.
    EXPECT_EQ(ProgressLine::duration(74.2), "1:15");
    EXPECT_EQ(ProgressLine::duration(3725), "1:02:05");
}

juce::var parsed(const juce::String& line)
{
    juce::var value;
    // EXPECT, as GoogleTest's ASSERT macros cannot be used in a function that returns a value.
    EXPECT_TRUE(juce::JSON::parse(line, value).wasOk()) << line;
    return value;
}

TEST(JsonEvents, WriteOneObjectPerLineWithTheEventFirst)
{
    ScriptedConsole console;
    JsonEvents events(console);
    events.file("/a/KVQ-T5_UP.upd", true, 123, 4711);
    events.device("/dev/hidraw3", 105);
    events.progress(40, 1860, 4371);
    events.result(Outcome::transferFailed, "kvq-t5-update: the update failed at the start: answer 0xFA");

    const auto lines = juce::StringArray::fromLines(console.output().trimEnd());
    ASSERT_EQ(lines.size(), 4);
    // Compared as text, so the order of the members and the spacing count as well. Versions are
    // whole numbers of hundredths: 123 reads 1.23, and 105 keeps its zero as 1.05.
    EXPECT_EQ(lines[0], R"({"event": "file", "path": "/a/KVQ-T5_UP.upd", "valid": true, "version": "1.23", "size": 4711})");
    EXPECT_EQ(lines[1], R"({"event": "device", "path": "/dev/hidraw3", "version": "1.05"})");
    EXPECT_EQ(lines[2], R"({"event": "progress", "percent": 40, "bytes": 1860, "total": 4371})");
    EXPECT_EQ(parsed(lines[3])["exit"], juce::var(6));
    EXPECT_EQ(parsed(lines[3])["reason"], juce::var("transfer-failed"));
    EXPECT_TRUE(console.error().isEmpty());
}

// JSON's only escapes are \" \\ \/ \b \f \n \r \t and \uXXXX: JUCE wrote BEL
// as \a, which a strict reader refuses.  Every other character outside
// printable ASCII goes as \u escapes, in UTF-16 beyond the BMP.
TEST(JsonEvents, EscapeEveryControlCharacterAsJsonAllowsAndKeepLinesAscii)
{
    ScriptedConsole console;
    JsonEvents events(console);
    // The loop starts at 1 because a zero character would end the string.
    juce::String path = "/tmp/";
    for (juce::juce_wchar c = 1; c < 32; ++c)
        path += juce::String::charToString(c);
    path += juce::String(juce::CharPointer_UTF8("\"\\ \xc3\xa4\xe6\x97\xa5\xf0\x9f\x8e\x9b"));
    // A version or size of -1 means unknown and is written as null.
    events.file(path, false, -1, -1);

    // The raw strings hold the backslashes as they are written out; only the last piece is a real
    // line feed. The character beyond the BMP, U+1F39B, becomes the surrogate pair d83c, df9b.
    EXPECT_EQ(console.output(),
              R"({"event": "file", "path": "/tmp/\u0001\u0002\u0003\u0004\u0005\u0006\u0007\b\t\n\u000b\f\r)"
              R"(\u000e\u000f\u0010\u0011\u0012\u0013\u0014\u0015\u0016\u0017\u0018\u0019\u001a\u001b\u001c\u001d)"
              R"(\u001e\u001f\"\\ \u00e4\u65e5\ud83c\udf9b", "valid": false, "version": null, "size": null})"
              "\n");
}
} // namespace
