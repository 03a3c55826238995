#include <gtest/gtest.h>

#include "includes/includes.h"
#include "CustomLookAndFeel/TypefaceLookAndFeel.h"
#include "Fonts/GdiFontResolver.h"
#include "Fonts/InstalledFonts.h"
#include "Loader/StringId.h"
#include "Loader/TxtLoader.h"
#include "Table/Table.h"

#include <memory>
#include <vector>

// The Windows font names of the language table resolved through GDI, as the
// program draws with them: the named font where it is installed (the test
// prefix that maps the Windows names to Debian's fonts), a font of the
// language's script where it is not (a plain prefix), and in both cases
// every character of the language's texts drawn from a real glyph in the
// language's own regional forms.
namespace
{
// GDI's mark for a character that the font has no glyph for.
constexpr int missingGlyph = 0xffff;

// Characters whose forms differ between the Chinese, Korean and Japanese
// standards: 骨直化今
const juce::String sharedCjk = juce::CharPointer_UTF8("\xe9\xaa\xa8\xe7\x9b\xb4\xe5\x8c\x96\xe4\xbb\x8a");

// The characters of `text` that the typeface has no glyph for (control
// characters, such as the line breaks in texts, are never drawn).
juce::String missingCharacters(juce::Typeface& typeface, const juce::String& text)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface.getGlyphPositions(text, glyphs, offsets);
    juce::String missing;
    int index = 0;
    for (auto t = text.getCharPointer(); ! t.isEmpty(); ++index)
    {
        const auto c = t.getAndAdvance();
        if (c >= 0x20 && (index >= glyphs.size() || glyphs[index] == missingGlyph))
            missing << juce::String::toHexString((int) c) << " ";
    }
    return missing;
}

// The outline of each character of `text`, as the typeface draws it.
std::vector<juce::Path> outlinesOf(juce::Typeface& typeface, const juce::String& text)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface.getGlyphPositions(text, glyphs, offsets);
    std::vector<juce::Path> outlines;
    for (auto glyph : glyphs)
    {
        juce::Path outline;
        typeface.getOutlineForGlyph(glyph, outline);
        outlines.push_back(outline);
    }
    return outlines;
}

juce::Typeface::Ptr systemTypeface(const juce::String& family)
{
    return juce::Typeface::createSystemTypefaceFor(juce::Font(family, "Regular", 10.0f));
}

class GdiFonts : public ::testing::Test
{
protected:
    void SetUp() override { TxtLoader::createInstance(); }
    void TearDown() override { TxtLoader::releaseInstance(); }

    static juce::String fontOf(int language) { return TxtLoader::getInstance()->getFont((unsigned int) language); }

    GdiFontResolver resolver;
};
} // namespace

// Every language readable in the font it is drawn with: each character of
// its 25 texts and of its name has a glyph there, in both styles of the
// screens; in the font of the language table's name, through the program's
// own look-and-feel, and in the font that stands in where a Windows lacks
// the named one.
class LanguageFont : public GdiFonts, public ::testing::WithParamInterface<int>
{
};

TEST_P(LanguageFont, HasAGlyphForEveryCharacterOfItsTexts)
{
    const int language = GetParam();
    auto* loader = TxtLoader::getInstance();
    loader->setLocale((unsigned int) language);
    TypefaceLookAndFeel lookAndFeel;
    lookAndFeel.makeDefault();

    for (const int style : { juce::Font::plain, juce::Font::bold })
    {
        const juce::Font font(fontOf(language), 13.0f, style);
        const juce::Typeface::Ptr typefaces[] = {
            font.getTypefacePtr(),
            resolver.findTypeface("No Such Font", font.getTypefaceStyle(), { plangList[language].m_code }),
        };
        for (const auto& typeface : typefaces)
        {
            ASSERT_NE(typeface, nullptr);
            for (unsigned int id = 0; id < STR_COUNT; ++id)
                EXPECT_EQ(missingCharacters(*typeface, loader->getString(id)), "")
                    << "string " << id << " of language " << language << " in " << typeface->getName();
            EXPECT_EQ(missingCharacters(*typeface, loader->getLang((unsigned int) language)), "")
                << "name of language " << language << " in " << typeface->getName();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllLanguages, LanguageFont, ::testing::Range(0, LANGUAGE_COUNT));

// The CJK fonts draw the characters that the languages share in their own
// region's forms, whether GDI has the named font or a stand-in: the forms of
// the regional face of Noto Sans CJK (fonts-noto-cjk, a collection of one
// face per region).
TEST_F(GdiFonts, CjkFontsDrawTheirOwnRegionsFormsOfSharedCharacters)
{
    const struct
    {
        int language;
        const char* regionalFace;
    } cases[] = {
        { 8, "Noto Sans CJK SC" }, { 9, "Noto Sans CJK SC" }, // one font for both, as the table names
        { 10, "Noto Sans CJK KR" },
        { 11, "Noto Sans CJK JP" },
    };
    const char* faces[] = { "Noto Sans CJK SC", "Noto Sans CJK TC", "Noto Sans CJK KR", "Noto Sans CJK JP" };

    for (const auto& c : cases)
    {
        const auto languages = TypefaceLookAndFeel::languagesForFont(fontOf(c.language));
        const auto typeface = resolver.findTypeface(fontOf(c.language), "Regular", languages);
        const auto drawn = outlinesOf(*typeface, sharedCjk);
        for (const auto* face : faces)
        {
            const bool same = drawn == outlinesOf(*systemTypeface(face), sharedCjk);
            EXPECT_EQ(same, juce::String(face) == c.regionalFace)
                << fontOf(c.language) << " for language " << c.language << " (" << typeface->getName()
                << ") and " << face;
        }
    }
}

// A font missing from the system is replaced by the regional font of the
// language it is asked for.
TEST_F(GdiFonts, MissingFontGetsTheRegionalFontOfItsLanguage)
{
    const struct
    {
        const char* language;
        const char* regionalFace;
    } cases[] = {
        { "zh-Hans", "Noto Sans CJK SC" },
        { "zh-Hant", "Noto Sans CJK TC" },
        { "ko", "Noto Sans CJK KR" },
        { "ja", "Noto Sans CJK JP" },
    };
    for (const auto& c : cases)
    {
        const auto typeface = resolver.findTypeface("No Such Font", "Regular", { c.language });
        EXPECT_EQ(outlinesOf(*typeface, sharedCjk), outlinesOf(*systemTypeface(c.regionalFace), sharedCjk))
            << c.language << ": " << typeface->getName();
    }
}

TEST_F(GdiFonts, InstalledFontIsUsedAsNamedWhenItHasTheScript)
{
    EXPECT_EQ(resolver.familyFor("DejaVu Sans", { "en", "ru" }), "DejaVu Sans");
    EXPECT_EQ(resolver.familyFor("Liberation Serif", { "fr" }), "Liberation Serif");
    EXPECT_EQ(resolver.familyFor("Noto Sans CJK KR", { "ja" }), "Noto Sans CJK KR");
}

TEST_F(GdiFonts, InstalledFontWithoutTheScriptIsReplaced)
{
    const auto japanese = juce::String(juce::CharPointer_UTF8("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\x82"));
    const auto family = resolver.familyFor("DejaVu Sans", { "ja" });
    EXPECT_NE(family, "DejaVu Sans");
    EXPECT_EQ(missingCharacters(*resolver.findTypeface("DejaVu Sans", "Regular", { "ja" }), japanese), "")
        << family;
}

// JUCE's placeholder for its default sans-serif, and a font asked for
// without a language, get an installed Latin font.
TEST_F(GdiFonts, DefaultFamilyAndUnknownNamesGetAnInstalledLatinFont)
{
    InstalledFonts installed;
    for (const auto& family : { juce::Font::getDefaultSansSerifFontName(), juce::String("No Such Font") })
    {
        const auto chosen = resolver.familyFor(family, {});
        EXPECT_TRUE(installed.has(chosen)) << family << ": " << chosen;
        EXPECT_EQ(missingCharacters(*resolver.findTypeface(family, "Regular", {}), "Update Program"), "")
            << family;
    }
}

TEST_F(GdiFonts, StyleIsTheRequestedOne)
{
    const juce::String text = "Language Selections";
    const auto plain = resolver.findTypeface("Liberation Sans", "Regular", { "en" });
    const auto bold = resolver.findTypeface("Liberation Sans", "Bold", { "en" });
    EXPECT_GT(bold->getStringWidth(text), plain->getStringWidth(text) * 1.05f);
    EXPECT_NE(outlinesOf(*plain, "a"), outlinesOf(*bold, "a"));
}

TEST_F(GdiFonts, SameRequestGivesTheSameTypeface)
{
    const auto first = resolver.findTypeface("Malgun Gothic", "Bold", { "ko" });
    EXPECT_EQ(first, resolver.findTypeface("Malgun Gothic", "Bold", { "ko" }));
    EXPECT_NE(first, resolver.findTypeface("Malgun Gothic", "Regular", { "ko" }));
}
