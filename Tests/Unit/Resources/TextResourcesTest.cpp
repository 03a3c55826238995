/*
 * Holds the embedded text resources to two views of the same bytes. Tests of the raw file take
 * them through bytesOf and expectLayout, which splits them into lines and compares these with a
 * pattern; tests of the content go through load, which has TxtLoader::Load parse one section into
 * a vector. The language index ties the tables together: ptextList, languageNames and the expected
 * titles must keep one order. The LanguageResource tests run once for each index, so a rule added
 * there binds all the translations.
 */
#include <gtest/gtest.h>

#include "Binary.h"
#include "Loader/TxtLoader.h"
#include "Table/Table.h"

#include <string>
#include <vector>

// The text resources compiled into the program: their encoding and layout,
// and the values the program reads from them.  The language resources are
// translations; these tests hold each one to the layout and placeholders that
// the screens rely on.

namespace
{
using Strings = std::vector<std::string>;

// In the order of ptextList. The names also become the suffixes of the parameterised tests, where
// GoogleTest accepts no spaces, hence "SimplifiedChinese" in one word.
const char* const languageNames[LANGUAGE_COUNT] = { "English", "French",  "German",            "Spanish",
                                                    "Italian", "Dutch",   "Russian",           "Portuguese",
                                                    "SimplifiedChinese",  "TraditionalChinese", "Korean",
                                                    "Japanese" };
constexpr int FRENCH = 1;
constexpr int PORTUGUESE = 7;
constexpr int KOREAN = 10;

// U+FEFF in UTF-8. The layouts below expect it on a first line of its own, followed by CR LF.
const std::string BOM = "\xEF\xBB\xBF";
// A marker, not expected text: expectLayout compares pattern lines with it and then checks the
// quotes alone.
const std::string VALUE = "<a quoted value>";

std::string bytesOf(const ResourceEntry& entry)
{
    // The explicit length keeps a zero byte inside the resource and leaves out the one that
    // follows it.
    return std::string(*entry.m_ppointer, (size_t) *entry.m_plength);
}

const ResourceEntry languageTxt { &language_txt_pointer, &language_txt_length };

std::vector<juce::String> load(const ResourceEntry& entry, FlgTable flag, int max)
{
    // All slots start as empty strings, so one that Load does not fill reads as "". Callers pass a
    // max one above the number of ids to catch a surplus value.
    std::vector<juce::String> out((size_t) max);
    TxtLoader::Load(entry.m_ppointer, entry.m_plength, flag, out.data(), max);
    return out;
}

Strings toStd(const std::vector<juce::String>& values)
{
    Strings result;
    for (const auto& value : values)
        result.push_back(value.toStdString());
    return result;
}

// Splits at CR LF, failing on a CR or LF that is not part of a pair.
Strings crLfLines(const std::string& bytes)
{
    Strings lines;
    size_t start = 0;
    // After the loop, start is just past the last CR LF. "a\r\n\r\n" gives "a" and "" with start
    // 5, the full size; "a\r\nb" stops at 3 of 4 and fails below.
    for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(bytes.substr(start, end - start));
    EXPECT_EQ(start, bytes.size()) << "the last line does not end in CR LF";
    // The pairs are gone by now, so a CR or LF still in a line stood alone: "\r\r\n" leaves "\r".
    for (const auto& line : lines)
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "lone CR or LF in: " << line;
    return lines;
}

// Every line as the pattern says: the same text, or a quoted value for VALUE.
void expectLayout(const std::string& bytes, const Strings& pattern)
{
    EXPECT_TRUE(juce::CharPointer_UTF8::isValidString(bytes.data(), (int) bytes.size())) << "not valid UTF-8";
    const auto lines = crLfLines(bytes);
    // Must be fatal, since the loop indexes pattern by the line number. It leaves this helper
    // only; the calling test carries on.
    ASSERT_EQ(lines.size(), pattern.size());
    for (size_t i = 0; i < lines.size(); ++i)
    {
        if (pattern[i] == VALUE)
        {
            // Without the length check a single quote mark would pass as both the opening and the
            // closing one. An empty value, two quotes, is accepted here.
            EXPECT_GE(lines[i].size(), 2u) << "line " << i;
            EXPECT_EQ(lines[i].front(), '"') << "line " << i << ": " << lines[i];
            EXPECT_EQ(lines[i].back(), '"') << "line " << i << ": " << lines[i];
        }
        else
        {
            EXPECT_EQ(lines[i], pattern[i]) << "line " << i;
        }
    }
}

// The printf conversions of a text in order, as written: "%s", "% s", "%02d".
Strings conversionsIn(const juce::String& text)
{
    const auto s = text.toStdString();
    Strings conversions;
    for (size_t i = 0; i < s.size(); ++i)
    {
        if (s[i] != '%')
            continue;
        // Skips flags, width and precision, so that j lands on the conversion letter: in "%02d"
        // from i = 0, j stops at 3 and four characters are taken. A space counts as a flag, so
        // "50% of" yields "% o". A lone % at the end is recorded as "%".
        size_t j = i + 1;
        while (j < s.size() && std::string(" -+#0123456789.").find(s[j]) != std::string::npos)
            ++j;
        if (j == i + 1 && j < s.size() && s[j] == '%')
        {
            // Stepping onto the second % keeps it from starting a conversion of its own.
            i = j;  // "%%" is a percent sign
            continue;
        }
        conversions.push_back(s.substr(i, j - i + 1));
        i = j;
    }
    return conversions;
}

Strings expectedConversions(int id, int language)
{
    // An id not listed must have no conversions at all, so a new text with a placeholder needs a
    // case here.
    switch (id)
    {
        case STR_CURRENT_VERSION:
        case STR_UPDATE_VERSION:
            return { "%d", "%02d" };
        case STR_NOT_CONNECTED:
        case STR_UPDATES_VERSION:
        case STR_NOT_RECOGNIZED:
        case STR_HOWTO_CONNECT:
        case STR_NO_ACCESS:
        case STR_SHUTDOWN_REASON:
        case STR_BUSY:
        case STR_CLI_SUMMARY:
        case STR_CLI_HELP_LIST:
        case STR_CLI_HELP_FILE:
        case STR_CLI_UNKNOWN_OPTION:
        case STR_CLI_UNKNOWN_COMMAND:
        case STR_CLI_MISSING_VALUE:
        case STR_CLI_INVALID_VALUE:
        case STR_CLI_SEE_HELP:
        case STR_CLI_FILE_MISSING:
        case STR_CLI_FILE_NOT_REGULAR:
        case STR_CLI_WAITING:
        case STR_CLI_TIME_LEFT:
            return { "%s" };
        case STR_CLI_NOT_A_CONTROLLER:
        case STR_CLI_BYTES:
            return { "%s", "%s" };
        case STR_HOWTO_UPDATE_MODE:
        case STR_START_UPDATE_MODE:
            return { "%s", "%s", "%s" };
        case STR_UPDATING:
            // Conversions are compared as written, so the space in the Portuguese text counts.
            return { language == PORTUGUESE ? "% s" : "%s" };
        case STR_COMPLETE:
            // The Portuguese and Korean texts have no placeholder. Strings is spelled out because
            // a conditional expression cannot take bare braced lists.
            return (language == PORTUGUESE || language == KOREAN) ? Strings {} : Strings { "%s" };
        default:
            return {};
    }
}

TEST(EmbeddedResources, EachIsFollowedByAZeroByteOutsideItsLength)
{
    std::vector<ResourceEntry> entries(ptextList, ptextList + LANGUAGE_COUNT);
    entries.insert(entries.end(), pimageList, pimageList + IMAGE_COUNT);
    entries.push_back(languageTxt);
    for (const auto& entry : entries)
    {
        ASSERT_GT(*entry.m_plength, 0);
        // The index equal to the length is one past the last counted byte.
        EXPECT_EQ((*entry.m_ppointer)[*entry.m_plength], 0) << "resource of " << *entry.m_plength << " bytes";
    }
}

TEST(LanguageTxt, HasItsThreeSectionsOfTwelveValues)
{
    // With twelve languages this makes 47 lines: the BOM, three sections of 15 (header, blank,
    // twelve values, blank) and ":EOF".
    Strings pattern { BOM };
    for (const char* header : { ":FONT_WIN", ":FONT_MAC", ":LANG" })
    {
        pattern.insert(pattern.end(), { header, "" });
        pattern.insert(pattern.end(), LANGUAGE_COUNT, VALUE);
        pattern.push_back("");
    }
    pattern.push_back(":EOF");
    expectLayout(bytesOf(languageTxt), pattern);
}

TEST(LanguageTxt, FontMacSectionGivesTheFontOfEachLanguage)
{
    EXPECT_EQ(toStd(load(languageTxt, FLG_FONT_MAC, LANGUAGE_COUNT)),
              (Strings { "Arial", "Arial", "Arial", "Arial", "Arial", "Arial", "Helvetica Neue", "Arial", "Heiti SC",
                         "Heiti TC", "AppleGothic Regular", "Hiragino Maru Gothic Pro W4" }));
}

TEST(LanguageTxt, LangSectionGivesEachLanguageItsOwnName)
{
    // "Fran\xC3\xA7" is cut before "ais" because a hex escape swallows every hex digit after it,
    // and "a" is one.
    EXPECT_EQ(toStd(load(languageTxt, FLG_LANG, LANGUAGE_COUNT)),
              (Strings { "English", "Fran\xC3\xA7" "ais", "Deutsch", "Espa\xC3\xB1ol", "Italiano", "Nederlands",
                         "\xD0\xA0\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9", "Portugu\xC3\xAA" "s",
                         "\xE7\xAE\x80\xE4\xBD\x93\xE4\xB8\xAD\xE6\x96\x87", "\xE7\xB9\x81\xE9\xAB\x94\xE4\xB8\xAD\xE6\x96\x87",
                         "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E" }));
}

TEST(LanguageTxt, HasNoStrSection)
{
    // Asks for a section that this resource lacks; the strings must stay empty.
    juce::String out[STR_COUNT];
    TxtLoader::Load(&language_txt_pointer, &language_txt_length, FLG_STR, out, STR_COUNT);
    for (const auto& value : out)
        EXPECT_TRUE(value.isEmpty()) << value;
}

TEST(EnglishTxt, HoldsTheTextsEachScreenShows)
{
    const auto values = load(ptextList[0], FLG_STR, STR_COUNT + 1);
    EXPECT_EQ(values[STR_EMPTY], "");
    EXPECT_EQ(values[STR_FAMILY], "KVQ");
    EXPECT_EQ(values[STR_MODEL], "KVQ-T5");
    EXPECT_EQ(values[STR_CURRENT_VERSION], "Current Version: Ver. %d.%02d");
    // The layout test holds each value to one line without a bare LF, so this line break is
    // produced by Load.
    EXPECT_EQ(values[STR_HOWTO_CONNECT],
              "1. Connect the USB-A terminal on your %s and \nyour computer using a USB cable.");
    EXPECT_EQ(values[STR_HOWTO_RESTART], "3. Restart this program.");
    EXPECT_TRUE(values[STR_START_UPDATE_MODE].startsWith("Start your %s in update mode"));
    EXPECT_EQ(values[STR_COUNT], "") << "a value past the last id";
}

// French sets a space before a colon, semicolon, question or exclamation
// mark; an ordinary one lets the sign start the next line of a wrapped text.
TEST(FrenchTxt, HighPunctuationStaysOnTheLineOfItsWord)
{
    const auto values = load(ptextList[FRENCH], FLG_STR, STR_COUNT);
    for (int id = 0; id < STR_COUNT; ++id)
    {
        const auto& value = values[(size_t) id];
        for (int i = 0; i < value.length(); ++i)
            if (juce::String(":;?!").containsChar(value[i]))
            {
                // A mark that opens the text gets 0 and fails. Only the no-break space (00A0) and
                // the narrow one (202F) pass, so "?!" or "12:30" would fail too.
                const auto before = i > 0 ? value[i - 1] : 0;
                EXPECT_TRUE(before == 0x00A0 || before == 0x202F)
                    << "id " << id << ", before the '" << (char) value[i] << "': " << value;
            }
    }
}

// Each entry of the text table holds its own language: two resources swapped
// in the table, or one file saved over another, show here.
TEST(TextTable, EachLanguageHasItsOwnTitle)
{
    const char* const titles[LANGUAGE_COUNT] = {
        "Updater Program",
        "Programme de mise à jour",
        "Update-Programm",
        "Programa de actualización",
        "Programma di aggiornamento",
        "Updateprogramma",
        "Программа обновления",
        "Programa de atualização",
        "更新程序",
        "更新程式",
        "업데이트 프로그램",
        "アップデートプログラム",
    };
    for (int language = 0; language < LANGUAGE_COUNT; ++language)
        EXPECT_EQ(load(ptextList[language], FLG_STR, STR_COUNT)[STR_TITLE].toStdString(), titles[language])
            << languageNames[language];
}

class LanguageResource : public ::testing::TestWithParam<int>
{
protected:
    int language() const { return GetParam(); }
    const ResourceEntry& entry() const { return ptextList[language()]; }
};

TEST_P(LanguageResource, IsUtf8WithBomAndCrLfInTheCommonLayout)
{
    // The first value stands apart between blank lines, and the others follow in one block. A new
    // id therefore means a new line in every language's resource.
    Strings pattern { BOM, ":STR", "", VALUE, "" };
    pattern.insert(pattern.end(), STR_COUNT - 1, VALUE);
    pattern.insert(pattern.end(), { "", ":EOF" });
    expectLayout(bytesOf(entry()), pattern);
}

TEST_P(LanguageResource, HasExactlyOneValuePerIdAllNonEmptyButTheFirst)
{
    const auto values = load(entry(), FLG_STR, STR_COUNT + 1);
    // Starts after STR_EMPTY, which is meant to be empty. An empty string here means a blank or
    // missing translation.
    for (int id = STR_FAMILY; id < STR_COUNT; ++id)
        EXPECT_TRUE(values[(size_t) id].isNotEmpty()) << "id " << id;
    EXPECT_EQ(values[STR_COUNT], "") << "a value past the last id";
}

TEST_P(LanguageResource, SharesTheDeviceNamesWithEnglish)
{
    const auto values = load(entry(), FLG_STR, STR_COUNT);
    const auto english = load(ptextList[0], FLG_STR, STR_COUNT);
    // The English values are themselves pinned in HoldsTheTextsEachScreenShows, so this fixes them
    // for every language.
    for (int id : { STR_EMPTY, STR_FAMILY, STR_MODEL })
        EXPECT_EQ(values[(size_t) id], english[(size_t) id]) << "id " << id;
}

// The busy screen tells the user to press Start again: by the label that
// the button itself shows.
TEST_P(LanguageResource, BusyScreenNamesTheStartButtonByItsLabel)
{
    const auto values = load(entry(), FLG_STR, STR_COUNT);
    // An exact, case-sensitive match: rewording the button in one language means rewording this
    // text with it.
    EXPECT_TRUE(values[STR_BUSY_RETRY].contains(values[STR_START])) << values[STR_BUSY_RETRY];
}

TEST_P(LanguageResource, CarriesThePlaceholdersTheScreensFill)
{
    const auto values = load(entry(), FLG_STR, STR_COUNT);
    // Order matters, as printf arguments are taken by position: a translation that puts "%02d"
    // before "%d" fails.
    for (int id = 0; id < STR_COUNT; ++id)
        EXPECT_EQ(conversionsIn(values[(size_t) id]), expectedConversions(id, language()))
            << "id " << id << ": " << values[(size_t) id];
}

// Range leaves out its end, so the indices run from 0 to LANGUAGE_COUNT - 1.
INSTANTIATE_TEST_SUITE_P(All, LanguageResource, ::testing::Range(0, LANGUAGE_COUNT),
                         [](const auto& info) { return std::string(languageNames[info.param]); });
} // namespace
