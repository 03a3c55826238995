/*
 * Follows one setting through three stages: a single POSIX locale name rewritten as an identifier,
 * four environment variables turned into an ordered list, and that list matched to a language
 * index. The first two tests are driven by tables, and the second hands the list it has just
 * computed to the matcher, so each of its rows covers both later stages. The last test takes the
 * same path through the real process environment and the TxtLoader singleton, which has to be
 * released and created again around the changed variables.
 */
#include <gtest/gtest.h>

#include "Locale/LocaleEnvironment.h"
#include "Loader/TxtLoader.h"
#include "ScopedLocaleEnvironment.h"

#include <string>
#include <vector>

// The user's language on Linux: the POSIX environment turned into preferred
// locale identifiers, and the first of them that one of the twelve languages
// matches.

namespace
{
using Strings = std::vector<std::string>;

// Standard containers let the test compare content and order at once, and gtest print both lists
// when they differ.
Strings toStd(const juce::StringArray& array)
{
    Strings result;
    for (const auto& s : array)
        result.push_back(s.toStdString());
    return result;
}

struct LocaleNameCase
{
    const char* posixLocale;
    const char* identifier;
};

class LocaleName : public ::testing::TestWithParam<LocaleNameCase>
{
};

TEST_P(LocaleName, BecomesAnIdentifierWithHyphens)
{
    EXPECT_EQ(Platform::localeIdentifierFrom(GetParam().posixLocale).toStdString(), GetParam().identifier);
}

// Codeset and modifier are dropped and underscores become hyphens, so de_DE.UTF-8@euro gives
// de-DE. A script that is named wins over the one the region implies: zh_HK gives Hant, but
// zh_Hans_HK stays Hans.
INSTANTIATE_TEST_SUITE_P(
    Posix, LocaleName,
    ::testing::Values(LocaleNameCase { "en", "en" }, LocaleNameCase { "pt_BR", "pt-BR" },
                      LocaleNameCase { "de_DE.UTF-8@euro", "de-DE" }, LocaleNameCase { "fr_CA.ISO-8859-1", "fr-CA" },
                      LocaleNameCase { "ca_ES@valencia", "ca-ES" },
                      // Chinese gets the script that its region implies.
                      LocaleNameCase { "zh_TW.UTF-8", "zh-Hant-TW" }, LocaleNameCase { "zh_CN", "zh-Hans-CN" },
                      LocaleNameCase { "zh_HK", "zh-Hant-HK" }, LocaleNameCase { "zh_SG.GB2312", "zh-Hans-SG" },
                      LocaleNameCase { "zh_MO", "zh-Hant-MO" }, LocaleNameCase { "zh", "zh-Hans-CN" },
                      LocaleNameCase { "zh_Hant", "zh-Hant-TW" }, LocaleNameCase { "zh_Hans_HK", "zh-Hans-HK" },
                      // No language at all.
                      LocaleNameCase { "C", "" }, LocaleNameCase { "POSIX", "" }, LocaleNameCase { "C.UTF-8", "" },
                      LocaleNameCase { "", "" }, LocaleNameCase { ".UTF-8", "" }));

struct EnvironmentCase
{
    const char* name;
    Platform::LocaleEnvironment environment; // LANGUAGE, LC_ALL, LC_MESSAGES, LANG
    // Order counts and duplicates stay: LANGUAGE fr_CA:en with LANG fr_CA.UTF-8 expects fr-CA, en,
    // fr-CA.
    Strings preferred;
    // 0 is also the result for an empty list or one without a match, such as sv-SE alone.
    unsigned int languageIndex;
};

// gtest finds this by argument-dependent lookup and prints the case name instead of the raw bytes
// of the struct.
std::ostream& operator<<(std::ostream& out, const EnvironmentCase& c) { return out << c.name; }

class PosixEnvironment : public ::testing::TestWithParam<EnvironmentCase>
{
};

TEST_P(PosixEnvironment, NamesThePreferredLanguagesAndSelectsTheFirstMatch)
{
    const auto preferred = Platform::preferredLanguagesFrom(GetParam().environment);
    EXPECT_EQ(toStd(preferred), GetParam().preferred);
    EXPECT_EQ(TxtLoader::matchLocale(preferred), GetParam().languageIndex);
}

// The first non-empty of LC_ALL, LC_MESSAGES and LANG gives the locale. LANGUAGE entries go ahead
// of it, but count for nothing when that locale is C or empty. The case names become test name
// suffixes, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Variables, PosixEnvironment,
    ::testing::Values(
        EnvironmentCase { "TraditionalChinese", { "", "", "", "zh_TW.UTF-8" }, { "zh-Hant-TW" }, 9 },
        EnvironmentCase { "SimplifiedChinese", { "", "", "", "zh_CN.UTF-8" }, { "zh-Hans-CN" }, 8 },
        EnvironmentCase { "HongKong", { "", "", "", "zh_HK.UTF-8" }, { "zh-Hant-HK" }, 9 },
        EnvironmentCase { "ChineseWithoutRegion", { "", "", "", "zh" }, { "zh-Hans-CN" }, 8 },
        EnvironmentCase { "BrazilianPortuguese", { "", "", "", "pt_BR.UTF-8" }, { "pt-BR" }, 7 },
        EnvironmentCase { "GermanWithModifier", { "", "", "", "de_DE.UTF-8@euro" }, { "de-DE" }, 2 },
        EnvironmentCase { "LanguageListFirst", { "fr_CA:en", "", "", "fr_CA.UTF-8" }, { "fr-CA", "en", "fr-CA" }, 1 },
        EnvironmentCase { "UnknownFirstChoice", { "sv:de", "", "", "sv_SE.UTF-8" }, { "sv", "de", "sv-SE" }, 2 },
        EnvironmentCase { "LocaleIsTheLastChoice", { "sv", "", "", "ja_JP.UTF-8" }, { "sv", "ja-JP" }, 11 },
        EnvironmentCase { "EmptyAndCEntriesSkipped", { "::C:nl:", "", "", "en_US.UTF-8" }, { "nl", "en-US" }, 5 },
        EnvironmentCase { "NoneOfOurs", { "", "", "", "sv_SE.UTF-8" }, { "sv-SE" }, 0 },
        EnvironmentCase { "CLocale", { "", "", "", "C" }, {}, 0 },
        EnvironmentCase { "PosixLocale", { "", "", "", "POSIX" }, {}, 0 },
        EnvironmentCase { "CUtf8Locale", { "", "", "", "C.UTF-8" }, {}, 0 },
        EnvironmentCase { "NothingSet", { "", "", "", "" }, {}, 0 },
        EnvironmentCase { "LanguageIgnoredUnderLcAllC", { "de", "C", "", "en_US.UTF-8" }, {}, 0 },
        EnvironmentCase { "LanguageIgnoredWithoutLocale", { "de", "", "", "" }, {}, 0 },
        EnvironmentCase { "LcAllOverridesTheOthers", { "", "ja_JP.UTF-8", "ko_KR.UTF-8", "en_US.UTF-8" }, { "ja-JP" }, 11 },
        EnvironmentCase { "LcMessagesOverridesLang", { "", "", "ko_KR.UTF-8", "en_US.UTF-8" }, { "ko-KR" }, 10 },
        EnvironmentCase { "EmptyLcAllIsUnset", { "", "", "", "ru_RU.UTF-8" }, { "ru-RU" }, 6 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChkLocale, ReadsThisProcesssEnvironmentAndOffersEveryLanguage)
{
    // An instance left by an earlier test would have been created under other variables.
    TxtLoader::releaseInstance();
    ScopedLocaleEnvironment environment("nl:de", "", "", "de_DE.UTF-8");
    TxtLoader::createInstance();
    auto* loader = TxtLoader::getInstance();
    EXPECT_EQ(loader->chkLocale(), 5u);
    for (unsigned int index = 0; index < LANGUAGE_COUNT; ++index)
        EXPECT_TRUE(loader->isLocale(index)) << index;
    // Asking about every language above must leave the selection at nl, the first LANGUAGE entry.
    EXPECT_EQ(loader->getLocale(), 5);
    TxtLoader::releaseInstance();
}
} // namespace
