#include <gtest/gtest.h>

#include "Loader/TxtLoader.h"

#include <string>
#include <vector>

namespace
{
const juce::String unset = "<unset>";

// Parses `text` (its zero terminator follows it, as after every embedded
// resource) and returns the values collected for `flag`, in id order.  Slots
// the parse leaves alone keep the marker `unset`, which ends the list.
std::vector<std::string> parse(const std::string& text, FlgTable flag, int max = STR_COUNT)
{
    std::vector<juce::String> out((size_t) max + 1, unset);
    const char* data = text.c_str();
    const int length = (int) text.size();
    TxtLoader::Load(&data, &length, flag, out.data(), max);
    EXPECT_EQ(out[(size_t) max], unset) << "wrote past max";

    std::vector<std::string> values;
    for (const auto& value : out)
    {
        if (value == unset)
            break;
        values.push_back(value.toStdString());
    }
    return values;
}

using Values = std::vector<std::string>;

struct ParseCase
{
    const char* name;
    std::string text;
    FlgTable flag;
    Values expected;
};

std::ostream& operator<<(std::ostream& out, const ParseCase& c) { return out << c.name; }

class TxtParser : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(TxtParser, CollectsTheValuesOfItsSection)
{
    EXPECT_EQ(parse(GetParam().text, GetParam().flag), GetParam().expected);
}

const std::string longValue(3000, 'x');

// n replacement characters U+FFFD in UTF-8.
std::string replaced(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += "\xEF\xBF\xBD";
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Format, TxtParser,
    ::testing::Values(
        // Line ends.
        ParseCase { "CrLf", ":STR\r\n\"a\"\r\n\"b\"\r\n", FLG_STR, { "a", "b" } },
        ParseCase { "LfOnly", ":STR\n\"a\"\n\"b\"\n", FLG_STR, { "a", "b" } },
        ParseCase { "CrOnly", ":STR\r\"a\"\r\"b\"\r", FLG_STR, { "a", "b" } },
        ParseCase { "LastLineWithoutEnd", ":STR\r\n\"a\"\r\n\"b\"", FLG_STR, { "a", "b" } },
        // An LF followed later by a CR: the line runs to the CR, the byte
        // before it dropped, so "b" ends up inside the first line.
        ParseCase { "LfThenLaterCrJoinsLines", ":STR\r\n\"a\"\n\"b\"\r\n", FLG_STR, { "a" } },
        // Blank and comment lines take no id.
        ParseCase { "BlankAndCommentLines", ":STR\r\n\r\n# \"no\"\r\n\"a\"\r\n\r\n#\r\n\"b\"\r\n", FLG_STR, { "a", "b" } },
        // Sections.
        ParseCase { "LinesBeforeFirstHeaderBelongToNone", "\xEF\xBB\xBF\r\n\"x\"\r\n:STR\r\n\"a\"", FLG_STR, { "a" } },
        ParseCase { "NoneCollectsNothing", "\"x\"\r\n:FONT_WIN\r\n\"y\"", FLG_NONE, {} },
        ParseCase { "UnknownHeaderEndsSection", ":STR\r\n\"a\"\r\n:FONT_WIN\r\n\"x\"", FLG_STR, { "a" } },
        ParseCase { "StrInsideLongerWord", ":STRINGS\r\n\"a\"", FLG_STR, { "a" } },
        ParseCase { "LangInsideLongerWord", ":LANGUAGES\r\n\"a\"", FLG_LANG, { "a" } },
        ParseCase { "LangAndStrOpensLang", ":LANG_STR\r\n\"a\"", FLG_LANG, { "a" } },
        ParseCase { "LangAndStrIsNotStr", ":LANG_STR\r\n\"a\"", FLG_STR, {} },
        ParseCase { "FontMacBeforeLang", ":FONT_MAC_LANG\r\n\"a\"", FLG_FONT_MAC, { "a" } },
        ParseCase { "RepeatedSectionCountsOn", ":STR\r\n\"a\"\r\n:LANG\r\n\"x\"\r\n:STR\r\n\"b\"\r\n", FLG_STR, { "a", "b" } },
        ParseCase { "EofStops", ":STR\r\n\"a\"\r\n:EOF\r\n:STR\r\n\"b\"\r\n", FLG_STR, { "a" } },
        ParseCase { "EofWinsOverSectionNames", ":STR\r\n\"a\"\r\n:STR_EOF\r\n\"b\"\r\n", FLG_STR, { "a" } },
        // Values.
        ParseCase { "Escapes", ":STR\r\n\"\\r\\n\\t\\\"\\\\\"", FLG_STR, { "\r\n\t\"\\" } },
        ParseCase { "EscapedQuoteInside", ":STR\r\n\"a\\\"b\"", FLG_STR, { "a\"b" } },
        ParseCase { "BackslashBeforeOtherChar", ":STR\r\n\"a\\qb\"", FLG_STR, { "a\\qb" } },
        ParseCase { "BackslashBeforeEscapableQuote", ":STR\r\n\"\\\\\"x\"", FLG_STR, { "\\" } },
        ParseCase { "BackslashAtLineEnd", ":STR\r\n\"ab\\\r\n\"c\"", FLG_STR, { "ab\\", "c" } },
        ParseCase { "TextOutsideQuotesDropped", ":STR\r\n  id = \"a\" trailing \"b\"\r\n", FLG_STR, { "a" } },
        ParseCase { "MissingClosingQuote", ":STR\r\n\"abc\r\n\"d\"", FLG_STR, { "abc", "d" } },
        ParseCase { "NoQuoteIsEmptyValueKeepingIds", ":STR\r\nabc\r\n\"d\"", FLG_STR, { "", "d" } },
        ParseCase { "EmptyQuotes", ":STR\r\n\"\"\r\n\"d\"", FLG_STR, { "", "d" } },
        ParseCase { "Utf8Decoded", ":LANG\r\n\"Fran\xC3\xA7" "ais\"\r\n\"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\"", FLG_LANG,
                    { "Fran\xC3\xA7" "ais", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E" } },
        // Ill-formed UTF-8: each byte that starts no well-formed sequence
        // becomes U+FFFD.
        ParseCase { "StrayContinuationBytes", ":STR\r\n\"a\xAE\x80\"", FLG_STR, { "a" + replaced(2) } },
        ParseCase { "OverlongForms", ":STR\r\n\"\xC0\x80\xC1\x81\"", FLG_STR, { replaced(4) } },
        ParseCase { "TruncatedSequence", ":STR\r\n\"\xE6\x97\"", FLG_STR, { replaced(2) } },
        ParseCase { "SurrogateAndBeyondUnicode", ":STR\r\n\"\xED\xA0\x80\xF4\x90\x80\x80\xF0\x9F\x98\x80\"", FLG_STR,
                    { replaced(7) + "\xF0\x9F\x98\x80" } },
        // An over-long line is cut to 2047 bytes, the opening quote and 2046
        // of the value's; the next line keeps its id.
        ParseCase { "OverLongLineCut", ":STR\r\n\"" + longValue + "\"\r\n\"b\"", FLG_STR, { std::string(2046, 'x'), "b" } },
        ParseCase { "EmptyData", "", FLG_STR, {} }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TxtParserLimits, TakesNoMoreValuesThanItHasRoomFor)
{
    EXPECT_EQ(parse(":STR\r\n\"a\"\r\n\"b\"\r\n\"c\"\r\n", FLG_STR, 2), (Values { "a", "b" }));
    EXPECT_EQ(parse(":STR\r\n\"a\"\r\n", FLG_STR, 0), Values {});
}

TEST(TxtParserLimits, AValueOfExactly2047BytesIsKeptWhole)
{
    const std::string value(2045, 'v');  // a line of 2047 bytes: two quotes and 2045
    EXPECT_EQ(parse(":STR\r\n\"" + value + "\"\r\n", FLG_STR), Values { value });
}

TEST(TxtParserLimits, SlotsBeyondTheValuesFoundKeepTheirOldContent)
{
    juce::String out[3] = { "old0", "old1", "old2" };
    const std::string text = ":STR\r\n\"new0\"\r\n";
    const char* data = text.c_str();
    const int length = (int) text.size();
    TxtLoader::Load(&data, &length, FLG_STR, out, 3);
    EXPECT_EQ(out[0], "new0");
    EXPECT_EQ(out[1], "old1");
    EXPECT_EQ(out[2], "old2");
}

TEST(TxtParserLimits, StopsAtTheCountedLength)
{
    // Only the first value lies within the length; the rest of the buffer,
    // up to its terminator, is not the resource's.
    const std::string text = ":STR\r\n\"a\"\r\n\"b\"\r\n";
    const char* data = text.c_str();
    const int length = (int) text.find("\"b\"");
    juce::String out[2];
    TxtLoader::Load(&data, &length, FLG_STR, out, 2);
    EXPECT_EQ(out[0], "a");
    EXPECT_EQ(out[1], "");
}

TEST(TxtReader, ExtractsValueFromOneLine)
{
    char line[] = "x \"a\\tb\" y";
    char value[sizeof line];
    TxtLoader::Read(line, value);
    EXPECT_STREQ(value, "a\tb");
}
} // namespace
