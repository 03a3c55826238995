#include "TypefaceFixture.h"
#include "Table/Table.h"

// The language menu draws every language's name with JUCE's default font
// after setting the fallback font name to that language's font; buttons do
// the same with a bold default font.  JUCE hands the typeface that it found
// first for its default font to every later plain default font, so these
// tests ask for that one first.
using FallbackFont = TypefaceFixture;

TEST_F(FallbackFont, DefaultFontFollowsEveryChangeOfTheFallbackName)
{
    juce::Font().getTypefacePtr();

    const char* fontNames[] = { "Heiti SC", "Heiti TC", "Arial", "AppleGothic Regular",
                                "Helvetica Neue", "Hiragino Maru Gothic Pro W4" };
    for (auto* fontName : fontNames)
    {
        juce::Font::setFallbackFontName(fontName);
        EXPECT_EQ(faceOf(juce::Font(15.0f)), faceOf(juce::Font(fontName, 15.0f, juce::Font::plain)))
            << fontName;
        EXPECT_EQ(faceOf(juce::Font(15.0f, juce::Font::bold)), faceOf(juce::Font(fontName, 15.0f, juce::Font::bold)))
            << fontName;
    }
}

TEST_F(FallbackFont, DefaultFontWithTraditionalChineseFallbackDrawsTraditionalChinese)
{
    juce::Font().getTypefacePtr();
    juce::Font::setFallbackFontName("Heiti TC");
    const juce::Font menuFont(15.0f);
    auto* face = faceOf(menuFont);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->getName(), "Noto Sans CJK TC");

    auto* loader = TxtLoader::getInstance();
    loader->setLocale(9);
    for (unsigned int id = 0; id < STR_COUNT; ++id)
        EXPECT_EQ(missingCharacters(*face, loader->getString(id)), "") << "string " << id;

    // Drawn through the default font exactly as in the language's own font.
    const auto& name = loader->getLang(9);
    const auto throughDefault = render(menuFont, name);
    EXPECT_GT(inkedPixels(throughDefault), 50);
    EXPECT_TRUE(samePixels(throughDefault, render(juce::Font("Heiti TC", 15.0f, juce::Font::plain), name)));
}

// JUCE's renderer caches drawn glyphs by font and glyph number; a character
// drawn in the default font under one language must not come back in that
// language's form under another.
TEST_F(FallbackFont, DefaultFontDrawsEachLanguagesOwnFormOfASharedCharacter)
{
    const juce::String bone = juce::CharPointer_UTF8("\xe9\xaa\xa8"); // the Chinese and Japanese forms differ
    const juce::Font menuFont(30.0f);

    juce::Font::setFallbackFontName("Heiti SC");
    const auto chinese = render(menuFont, bone, 60, 40);
    juce::Font::setFallbackFontName("Hiragino Maru Gothic Pro W4");
    const auto japanese = render(menuFont, bone, 60, 40);

    EXPECT_FALSE(samePixels(chinese, japanese));
    EXPECT_TRUE(samePixels(japanese, render(juce::Font("Hiragino Maru Gothic Pro W4", 30.0f, juce::Font::plain),
                                            bone, 60, 40)));
}

TEST_F(FallbackFont, EmptyFallbackNameGivesThePlatformDefaultFont)
{
    juce::Font::setFallbackFontName({});
    auto* face = faceOf(juce::Font(15.0f));
    ASSERT_NE(face, nullptr);
    EXPECT_TRUE(face->hasGlyph('A'));
}

// A font that lacks a character takes it from the fallback font, as JUCE's
// fallback font name promises.
TEST_F(FallbackFont, CharactersMissingFromAFontComeFromTheFallbackFont)
{
    const juce::String japanese = juce::CharPointer_UTF8("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e");
    const juce::String japaneseFont = "Hiragino Maru Gothic Pro W4";
    const juce::Font latinFont("Arial", 15.0f, juce::Font::plain);
    auto* latin = faceOf(latinFont);
    auto* cjk = faceOf(juce::Font(japaneseFont, 15.0f, juce::Font::plain));
    ASSERT_NE(latin, nullptr);
    ASSERT_NE(cjk, nullptr);
    ASSERT_FALSE(latin->hasGlyph(japanese[0]));

    juce::Font::setFallbackFontName(japaneseFont);
    EXPECT_FLOAT_EQ(latin->getStringWidth(japanese), cjk->getStringWidth(japanese));
    juce::Path borrowed, own;
    ASSERT_TRUE(latin->getOutlineForGlyph((int) japanese[0], borrowed));
    ASSERT_TRUE(cjk->getOutlineForGlyph((int) japanese[0], own));
    EXPECT_EQ(borrowed, own);

    // With a fallback that lacks it too, the character is still drawn: as
    // the face's missing-glyph box, never as nothing.
    juce::Font::setFallbackFontName("Arial");
    ASSERT_TRUE(latin->getOutlineForGlyph((int) japanese[0], borrowed));
    EXPECT_FALSE(borrowed.isEmpty());
    EXPECT_NE(borrowed, own);
    EXPECT_GT(latin->getStringWidth(japanese), 0.0f);
}
