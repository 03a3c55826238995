/*
 * Checks how text from outside the program becomes well-formed UTF-8 and JUCE strings. One table
 * of byte strings, with the text expected from each, drives the narrow functions, so repairing,
 * testing and converting must agree on the same input. Wide text has its own table, whose
 * expectations depend on the size of wchar_t. The last test covers the in-place repair of an
 * argument vector. Throughout, a byte or unit that belongs to no character turns into one U+FFFD,
 * so the counts in the tables are counts of bytes or units.
 */
#include <gtest/gtest.h>

#include "OutsideText/OutsideText.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace
{
// U+FFFD in UTF-8. It must stay defined above the table of cases, whose initialisers read it
// through replaced(): objects of one source file are initialised in the order they are written.
const std::string replacement = "\xEF\xBF\xBD";

std::string replaced(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += replacement;
    return text;
}

struct Case
{
    const char* what;
    std::string bytes;
    std::string wellFormed;
};

// Damaged bytes count singly, not by sequence: the overlong forms are 2 + 2 + 3 + 4 = 11 bytes and
// give 11 replacements. Some literals are split, as in "\xE7" "ais", because a hex escape would
// swallow a following a to f. No case holds a zero byte, which would end the text early in the
// c_str() call below.
const std::vector<Case> cases {
    { "empty", "", "" },
    { "ASCII", "LANG=de_DE.UTF-8", "LANG=de_DE.UTF-8" },
    { "two, three and four bytes", "\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80", "\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80" },
    { "the edges of Unicode", "\xC2\x80\xEF\xBF\xBF\xF4\x8F\xBF\xBF", "\xC2\x80\xEF\xBF\xBF\xF4\x8F\xBF\xBF" },
    { "stray continuation bytes", "a\x80\xBF" "b", "a" + replaced(2) + "b" },
    { "overlong forms", "\xC0\x80\xC1\xBF\xE0\x80\x80\xF0\x80\x80\x80", replaced(11) },
    { "overlong NUL before text", "\xC0\x80" "de:AAAA", replaced(2) + "de:AAAA" },
    { "surrogates", "\xED\xA0\x80\xED\xBF\xBF", replaced(6) },
    { "above U+10FFFF", "\xF4\x90\x80\x80\xF5\x80\x80\x80", replaced(8) },
    { "bytes that never occur", "\xFE\xFF", replaced(2) },
    { "truncated at the end", "ok\xE6\x97", "ok" + replaced(2) },
    { "truncated before ASCII", "\xF0\x9F\x98" "x", replaced(3) + "x" },
    { "Latin-1 text", "Fran\xE7" "ais", "Fran" + replaced(1) + "ais" },
};
} // namespace

TEST(OutsideText, KeepsWellFormedTextAndReplacesEveryByteThatStartsNoCharacter)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(OutsideText::wellFormed(c.bytes), c.wellFormed);
        // Repair changes any ill-formed text, so input equal to its expected output is exactly the
        // well-formed input.
        EXPECT_EQ(OutsideText::isWellFormed(c.bytes), c.bytes == c.wellFormed);
        EXPECT_TRUE(OutsideText::isWellFormed(c.wellFormed));

        // JUCE gets exactly those characters, however it is asked.
        const auto text = OutsideText::toString(c.bytes.c_str());
        EXPECT_EQ(text.toStdString(), c.wellFormed);
        EXPECT_EQ(OutsideText::toString(std::string_view(c.bytes)), text);
        // Counts characters, not bytes: the Latin-1 case has 8, with U+FFFD as one of them.
        EXPECT_EQ(text.length(), juce::String(juce::CharPointer_UTF8(c.wellFormed.c_str())).length());
    }
}

TEST(OutsideText, NullAndLengthDelimitedInput)
{
    EXPECT_EQ(OutsideText::toString(static_cast<const char*>(nullptr)), juce::String());
    // A length ends the text even inside a character.
    EXPECT_EQ(OutsideText::toString(std::string_view("\xC3\xA9\xC3\xA9", 3)).toStdString(), "\xC3\xA9" + replacement);
}

// Wide text as the system gives it: UTF-16 where wchar_t has 16 bits
// (Windows), one code point per wchar_t where it has 32 (Linux).
constexpr bool wideIsUtf16 = sizeof(wchar_t) == 2;

std::wstring wide(std::u32string_view codePoints)
{
    std::wstring text;
    for (const char32_t c : codePoints)
    {
        // U+1F600 less 0x10000 is 0xF600; its upper bits, 0x3D, give 0xD83D and its lower ten,
        // 0x200, give 0xDE00.
        if (wideIsUtf16 && c > 0xFFFF)
        {
            text += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
            text += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
        else
        {
            text += static_cast<wchar_t>(c);
        }
    }
    return text;
}

// The wchar_t values as given, surrogates and all.
std::wstring units(std::initializer_list<uint32_t> values)
{
    std::wstring text;
    for (const auto value : values)
        text += static_cast<wchar_t>(value);
    return text;
}

TEST(OutsideText, WideTextKeepsItsCharactersAndLosesWhatIsNone)
{
    struct WideCase
    {
        const char* what;
        std::wstring text;
        std::string utf8;
    };
    std::vector<WideCase> wideCases {
        { "one to four bytes each", L"a\u00e9\u65e5\U0001F600", "a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80" },
        { "the edges", wide(U"\x7F\x80\u07FF\u0800\uFFFF\U00010000\U0010FFFF"),
          "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF" },
        { "lone surrogates", units({ 0xD800, 'x', 0xDFFF }), replacement + "x" + replacement },
        // One character in UTF-16; where each wchar_t is a code point, two
        // surrogates, which are none.
        { "a high surrogate, then a low one", units({ 0xD83D, 0xDE00 }),
          wideIsUtf16 ? "\xF0\x9F\x98\x80" : replaced(2) },
        { "a low surrogate, then a high one", units({ 0xDE00, 0xD83D }), replaced(2) },
        { "a high surrogate at the end", units({ 'a', 0xD83D }), "a" + replacement },
        { "a high surrogate before another pair", units({ 0xD83D, 0xD83D, 0xDE00 }),
          wideIsUtf16 ? replacement + "\xF0\x9F\x98\x80" : replaced(3) },
    };
    // In 16 bits 0x110000 would be cut to 0 and end the text at once, so this case exists just for
    // the wider wchar_t.
    if (!wideIsUtf16)
        wideCases.push_back({ "beyond Unicode", units({ 0x110000, 0x7FFFFFFF }), replaced(2) });

    for (const auto& c : wideCases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(OutsideText::toString(c.text.c_str()).toStdString(), c.utf8);
    }
    EXPECT_EQ(OutsideText::toString(static_cast<const wchar_t*>(nullptr)), juce::String());
}

TEST(OutsideText, ArgumentsAreReplacedInPlaceOnlyWhereIllFormed)
{
    std::string program = "/opt/\xC0\x80/KVQUpdateProgram";
    std::string fine = "--ok \xC3\xA9";
    std::string bad = "\xFF-x";
    // The pointers lead into the three strings, which must outlive the call. The count of 3 leaves
    // out the closing null, which is checked to be still there afterwards.
    std::vector<char*> argv { program.data(), fine.data(), bad.data(), nullptr };

    OutsideText::makeArgumentsWellFormed(3, argv.data());

    EXPECT_EQ(std::string(argv[0]), "/opt/" + replaced(2) + "/KVQUpdateProgram");
    // Compares addresses, not text: the pointer itself must be unchanged.
    EXPECT_EQ(argv[1], fine.data()) << "a well-formed argument keeps its place";
    EXPECT_EQ(std::string(argv[2]), replacement + "-x");
    EXPECT_EQ(argv[3], nullptr);
    // The originals are left as they were.
    EXPECT_EQ(bad, "\xFF-x");
}
