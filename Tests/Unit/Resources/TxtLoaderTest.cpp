#include <gtest/gtest.h>

#include "Loader/TxtLoader.h"
#include "ScopedLocaleEnvironment.h"

// The text loader as the screens use it: one instance, a current language,
// texts by id, fonts and language names by index.

namespace
{
juce::String valueOf(unsigned int language, int id)
{
    juce::String out[STR_COUNT];
    TxtLoader::Load(language, FLG_STR, out, STR_COUNT);
    return out[id];
}

// A loader created under a POSIX locale that names no language: English.
class TxtLoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TxtLoader::releaseInstance();
        TxtLoader::createInstance();
        loader = TxtLoader::getInstance();
    }
    void TearDown() override { TxtLoader::releaseInstance(); }

    ScopedLocaleEnvironment environment { "", "", "", "C" };
    TxtLoader* loader = nullptr;
};

TEST_F(TxtLoaderTest, StartsInTheDetectedLanguage)
{
    EXPECT_EQ(loader->getLocale(), 0);
    EXPECT_EQ(loader->getString(STR_TITLE), "Updater Program");
    EXPECT_EQ(loader->getFont(), "Arial");
}

TEST_F(TxtLoaderTest, SetLocaleLoadsTheOtherLanguagesTexts)
{
    loader->setLocale(11);
    EXPECT_EQ(loader->getLocale(), 11);
    for (int id = 0; id < STR_COUNT; ++id)
        EXPECT_EQ(loader->getString((unsigned int) id), valueOf(11, id)) << "id " << id;
    EXPECT_EQ(loader->getFont(), "Hiragino Maru Gothic Pro W4");
    EXPECT_EQ(loader->getLang(11), "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E") << "language names never change";
}

TEST_F(TxtLoaderTest, SetLocaleWithTheCurrentIndexReloadsNothing)
{
    loader->getString(STR_OK) = "changed";
    loader->setLocale(0);
    EXPECT_EQ(loader->getString(STR_OK), "changed");

    loader->setLocale(1);
    loader->setLocale(0);
    EXPECT_EQ(loader->getString(STR_OK), "OK");
}

TEST_F(TxtLoaderTest, SetLocaleOutOfRangeIsIgnored)
{
    loader->setLocale(LANGUAGE_COUNT);
    EXPECT_EQ(loader->getLocale(), 0);
    EXPECT_EQ(loader->getString(STR_OK), "OK");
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
    EXPECT_EQ(loader->getFont(6), "Helvetica Neue");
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
    loader->setLocale(3);
    TxtLoader::releaseInstance();
    TxtLoader::releaseInstance();
    auto* fresh = TxtLoader::getInstance();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->getLocale(), 0) << "the language is detected again";
}

TEST(TxtLoaderDetection, LoadsTheLanguageOfTheEnvironment)
{
    TxtLoader::releaseInstance();
    ScopedLocaleEnvironment environment("", "", "", "zh_TW.UTF-8");
    auto* loader = TxtLoader::getInstance();
    EXPECT_EQ(loader->getLocale(), 9);
    EXPECT_EQ(loader->getString(STR_TITLE), valueOf(9, STR_TITLE));
    EXPECT_EQ(loader->getFont(), "Heiti TC");
    TxtLoader::releaseInstance();
}
} // namespace
