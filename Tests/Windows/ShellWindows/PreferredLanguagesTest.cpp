#include <gtest/gtest.h>

#include "ChildRun.h"
#include "Loader/TxtLoader.h"
#include "Locale/WindowsLanguages.h"
#include "Platform/PreferredLanguages.h"

#include <string>
#include <vector>

// The user's languages as Windows names them, turned into the identifiers by
// which the program picks one of its twelve.

namespace
{
struct NameCase
{
    const char* windowsName;
    const char* identifier;
    unsigned int languageIndex;
};

std::ostream& operator<<(std::ostream& out, const NameCase& c)
{
    return out << c.windowsName;
}

class WindowsLanguageName : public ::testing::TestWithParam<NameCase>
{
};

std::vector<std::string> toStd(const juce::StringArray& array)
{
    std::vector<std::string> result;
    for (const auto& s : array)
        result.push_back(s.toStdString());
    return result;
}
} // namespace

TEST_P(WindowsLanguageName, BecomesAnIdentifierThatSelectsItsLanguage)
{
    const auto identifier = Platform::localeIdentifierFromWindows(GetParam().windowsName);
    EXPECT_EQ(identifier.toStdString(), GetParam().identifier);
    EXPECT_EQ(TxtLoader::matchLocale({ identifier }), GetParam().languageIndex);
}

INSTANTIATE_TEST_SUITE_P(
    Names, WindowsLanguageName,
    ::testing::Values(
        // Chinese by region: the script that the region writes.
        NameCase { "zh-CN", "zh-Hans-CN", 8 }, NameCase { "zh-SG", "zh-Hans-SG", 8 },
        NameCase { "zh-TW", "zh-Hant-TW", 9 }, NameCase { "zh-HK", "zh-Hant-HK", 9 },
        NameCase { "zh-MO", "zh-Hant-MO", 9 }, NameCase { "zh-tw", "zh-Hant-tw", 9 },
        NameCase { "zh", "zh-Hans", 8 },
        // Chinese by script, also against its region, and by the older names.
        NameCase { "zh-Hans", "zh-Hans", 8 }, NameCase { "zh-Hant", "zh-Hant", 9 },
        NameCase { "zh-Hans-HK", "zh-Hans-HK", 8 }, NameCase { "zh-Hant-CN", "zh-Hant-CN", 9 },
        NameCase { "zh-CHS", "zh-Hans", 8 }, NameCase { "zh-CHT", "zh-Hant", 9 },
        // Everything else as it is.
        NameCase { "en-US", "en-US", 0 }, NameCase { "fr-CA", "fr-CA", 1 }, NameCase { "de-CH", "de-CH", 2 },
        NameCase { "es-419", "es-419", 3 }, NameCase { "it-IT", "it-IT", 4 }, NameCase { "nl-BE", "nl-BE", 5 },
        NameCase { "ru-RU", "ru-RU", 6 }, NameCase { "pt-BR", "pt-BR", 7 }, NameCase { "ko-KR", "ko-KR", 10 },
        NameCase { "ja-JP", "ja-JP", 11 }, NameCase { "sr-Latn-RS", "sr-Latn-RS", 0 },
        NameCase { " de_AT ", "de-AT", 2 }));

TEST(WindowsLanguageList, KeepsTheOrderAndTheFirstLanguageThatTheProgramHasWins)
{
    struct Case
    {
        const wchar_t* list; // as Windows gives it: zero-separated, two zeros at the end
        std::vector<std::string> identifiers;
        unsigned int languageIndex;
    };
    const std::vector<Case> cases {
        { L"sv-SE\0zh-TW\0de-DE\0", { "sv-SE", "zh-Hant-TW", "de-DE" }, 9 },
        { L"fr-CA\0en-US\0", { "fr-CA", "en-US" }, 1 },
        { L"sv-SE\0fi-FI\0", { "sv-SE", "fi-FI" }, 0 },
        { L"", {}, 0 },
    };
    for (const auto& c : cases)
    {
        const auto identifiers = Platform::preferredLanguagesFrom(c.list);
        EXPECT_EQ(toStd(identifiers), c.identifiers);
        EXPECT_EQ(TxtLoader::matchLocale(identifiers), c.languageIndex);
    }
    EXPECT_TRUE(Platform::preferredLanguagesFrom(nullptr).isEmpty());
}

// Windows' own list, which Wine takes from the locale it is started in: run
// by CTest once per language (Tests/Windows/CMakeLists.txt), with what the
// program should make of it.
TEST(SystemLanguages, SelectTheProgramsLanguage)
{
    const auto expected = ChildRun::variable(L"KVQ_EXPECTED_LANGUAGE");
    if (expected.empty())
        GTEST_SKIP() << "run by CTest in a given locale";
    const auto identifiers = Platform::getPreferredLanguages();
    ASSERT_FALSE(identifiers.isEmpty());
    EXPECT_EQ(identifiers[0].toStdString(), juce::String(ChildRun::variable(L"KVQ_EXPECTED_IDENTIFIER").c_str()).toStdString());
    EXPECT_EQ(TxtLoader::matchLocale(identifiers), static_cast<unsigned int>(std::stoi(expected)));
}
