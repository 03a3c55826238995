/*
 * Tests the shared text loader through its life: detecting a language at creation, switching,
 * lookups by index, release and rebuilding. Expected texts and fonts are mostly parsed afresh from
 * the resources with the static Load, so the instance is compared with its source rather than with
 * copied strings. The user's language has to be set up before the instance is created, because
 * that is when it is detected. The last test needs no instance and checks the matching of
 * preferred languages alone.
 */
#include <gtest/gtest.h>

#include "Binary.h"
#include "Loader/TxtLoader.h"
#include "Platform/FontResolver.h"
#include "ScopedUserLanguage.h"

#include <string>
#include <vector>

// The text loader as the screens use it: one instance, a current language,
// texts by id, fonts and language names by index.

namespace
{
using Strings = std::vector<std::string>;

juce::String valueOf(unsigned int language, int id)
{
    // Parses the whole language for one text and bypasses the instance, so changes made to the
    // loader cannot leak into the expectation. The id must lie below STR_COUNT.
    juce::String out[STR_COUNT];
    TxtLoader::Load(language, FLG_STR, out, STR_COUNT);
    return out[id];
}

// The font the language table names for `language` on this platform.
juce::String fontOf(unsigned int language)
{
    juce::String fonts[LANGUAGE_COUNT];
    TxtLoader::Load(&language_txt_pointer, &language_txt_length, FontResolver::fontNameSection(), fonts,
                    LANGUAGE_COUNT);
    return fonts[language];
}

// A loader created for a user whose locale names no language (on Linux;
// elsewhere for the user as the system has them): English there.
class TxtLoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fixture's members are constructed before SetUp runs, so userLanguage is in force
        // when the loader is created. An instance left by another test would keep its own
        // language, hence the release first.
        TxtLoader::releaseInstance();
        TxtLoader::createInstance();
        loader = TxtLoader::getInstance();
    }
    void TearDown() override { TxtLoader::releaseInstance(); }

    // The language the loader starts in, and another one.
    int start() const { return (int) userLanguage.language(); }
    // Differs from start() whatever that is: 2 if the loader starts in 1, otherwise 1.
    unsigned int other() const { return start() == 1 ? 2 : 1; }

    ScopedUserLanguage userLanguage { "C", 0 };
    TxtLoader* loader = nullptr;
};

TEST_F(TxtLoaderTest, StartsInTheDetectedLanguage)
{
    EXPECT_EQ(loader->getLocale(), start());
    EXPECT_EQ(loader->getString(STR_TITLE), valueOf((unsigned int) start(), STR_TITLE));
    if (start() == 0)
    {
        EXPECT_EQ(loader->getString(STR_TITLE), "Updater Program");
        EXPECT_EQ(loader->getFont(), "Arial");
    }
}

TEST_F(TxtLoaderTest, SetLocaleLoadsTheOtherLanguagesTexts)
{
    loader->setLocale(11);
    EXPECT_EQ(loader->getLocale(), 11);
    for (int id = 0; id < STR_COUNT; ++id)
        EXPECT_EQ(loader->getString((unsigned int) id), valueOf(11, id)) << "id " << id;
    EXPECT_EQ(loader->getFont(), fontOf(11));
    EXPECT_EQ(loader->getLang(11), "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E") << "language names never change";
}

TEST_F(TxtLoaderTest, SetLocaleWithTheCurrentIndexReloadsNothing)
{
    // getString gives a reference into the loader, so the text can be overwritten as a marker. It
    // survives a switch to the current language and is lost once another one has been loaded in
    // between.
    loader->getString(STR_OK) = "changed";
    loader->setLocale((unsigned int) start());
    EXPECT_EQ(loader->getString(STR_OK), "changed");

    loader->setLocale(other());
    loader->setLocale((unsigned int) start());
    EXPECT_EQ(loader->getString(STR_OK), valueOf((unsigned int) start(), STR_OK));
}

TEST_F(TxtLoaderTest, SetLocaleOutOfRangeIsIgnored)
{
    // The count is the first index past the last language. Neither the index nor the texts may
    // change.
    loader->setLocale(LANGUAGE_COUNT);
    EXPECT_EQ(loader->getLocale(), start());
    EXPECT_EQ(loader->getString(STR_OK), valueOf((unsigned int) start(), STR_OK));
}

TEST_F(TxtLoaderTest, IndicesOutOfRangeGiveTheEmptyString)
{
    EXPECT_EQ(loader->getString(STR_COUNT), "");
    EXPECT_EQ(loader->getString(0xFFFFFFFFu), "");
    EXPECT_EQ(loader->getLang(LANGUAGE_COUNT), "");
    EXPECT_EQ(loader->getFont(LANGUAGE_COUNT), "");
    EXPECT_FALSE(loader->isLocale(LANGUAGE_COUNT));
}

TEST_F(TxtLoaderTest, OffersEveryLanguageWithItsFontAndName)
{
    for (unsigned int index = 0; index < LANGUAGE_COUNT; ++index)
    {
        EXPECT_TRUE(loader->isLocale(index)) << index;
        EXPECT_TRUE(loader->getFont(index).isNotEmpty()) << index;
        EXPECT_TRUE(loader->getLang(index).isNotEmpty()) << index;
    }
    EXPECT_EQ(loader->getFont(6), fontOf(6));
    EXPECT_EQ(loader->getLang(1), "Fran\xC3\xA7" "ais");
}

TEST_F(TxtLoaderTest, CreateInstanceKeepsTheExistingOne)
{
    loader->setLocale(3);
    TxtLoader::createInstance();
    EXPECT_EQ(TxtLoader::getInstance(), loader);
    EXPECT_EQ(loader->getLocale(), 3);
}

TEST_F(TxtLoaderTest, ReleaseTwiceThenGetInstanceBuildsAFreshOne)
{
    // Must differ from the starting language, or the final check could not tell a fresh instance
    // from the old one.
    const unsigned int changed = start() == 3 ? 4 : 3;
    loader->setLocale(changed);
    TxtLoader::releaseInstance();
    TxtLoader::releaseInstance();
    auto* fresh = TxtLoader::getInstance();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->getLocale(), start()) << "the language is detected again";
}

TEST(TxtLoaderDetection, LoadsTheLanguageOfTheEnvironment)
{
    TxtLoader::releaseInstance();
    // Order matters: the old loader goes first, then the environment is set, and getInstance()
    // detects from it. The release at the end keeps this language from reaching a later test.
    const ScopedUserLanguage userLanguage("zh_TW.UTF-8", 9);
    const auto language = userLanguage.language();
    auto* loader = TxtLoader::getInstance();
    EXPECT_EQ(loader->getLocale(), (int) language);
    EXPECT_EQ(loader->getString(STR_TITLE), valueOf(language, STR_TITLE));
    EXPECT_EQ(loader->getFont(), fontOf(language));
    TxtLoader::releaseInstance();
}

// The user's preferred languages, however the platform named them, against
// the twelve: the first one that any language's code starts wins.
TEST(MatchLocale, FirstPreferredLanguageMatchingAnyCodeWins)
{
    // { "EN-gb", "fr" } shows that case is ignored: without that, "fr" would match and give 1. {
    // "sv", "de" } passes over a language not on offer, and { "ja", "en" } follows the user's
    // order, not the table's. With no match the answer is 0, as for the empty list and "zh-TW"
    // alone. An empty entry matches nothing and the scan moves on.
    struct
    {
        Strings preferred;
        unsigned int index;
    } cases[] = {
        { { "fr-CA", "en" }, 1 },  { { "zh-Hant-TW" }, 9 },     { { "sv", "de" }, 2 },
        { {}, 0 },                 { { "en-GB" }, 0 },          { { "EN-gb", "fr" }, 0 },
        { { "pt-BR" }, 7 },        { { "zh-hans" }, 8 },        { { "ja", "en" }, 11 },
        // Chinese without a script matches neither Chinese; the scan goes on.
        { { "zh", "ko" }, 10 },    { { "zh-TW" }, 0 },          { { "", "nl-BE" }, 5 },
    };
    for (const auto& c : cases)
    {
        juce::StringArray preferred;
        for (const auto& s : c.preferred)
            preferred.add(s);
        EXPECT_EQ(TxtLoader::matchLocale(preferred), c.index) << preferred.joinIntoString(",");
    }
}
} // namespace
