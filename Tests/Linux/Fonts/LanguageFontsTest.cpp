#include "TypefaceFixture.h"
#include "Table/Table.h"

#include <tuple>
#include <vector>

// Every language must be readable in its own font: each character of its 25
// texts and of its name needs a glyph of the face that the language's font
// name resolves to, in both styles that the screens use.
class LanguageFont : public TypefaceFixture,
                     public ::testing::WithParamInterface<std::tuple<int, int>>
{
};

TEST_P(LanguageFont, HasARealGlyphForEveryCharacterOfItsTexts)
{
    const auto [language, style] = GetParam();
    auto* loader = TxtLoader::getInstance();
    loader->setLocale((unsigned int) language);
    ASSERT_TRUE(loader->getString(STR_TITLE).isNotEmpty()) << "no texts for language " << language;

    const juce::Font font(loader->getFont((unsigned int) language), 13.0f, style);
    auto* face = faceOf(font);
    ASSERT_NE(face, nullptr) << font.getTypefaceName() << " resolved to no face of a font file";
    EXPECT_EQ(style == juce::Font::bold, face->getStyle().containsIgnoreCase("Bold")) << face->getStyle();

    for (unsigned int id = 0; id < STR_COUNT; ++id)
        EXPECT_EQ(missingCharacters(*face, loader->getString(id)), "")
            << "string " << id << " of language " << language << " in " << face->getName();
    EXPECT_EQ(missingCharacters(*face, loader->getLang((unsigned int) language)), "")
        << "name of language " << language << " in " << face->getName();
}

INSTANTIATE_TEST_SUITE_P(AllLanguages, LanguageFont,
                         ::testing::Combine(::testing::Range(0, LANGUAGE_COUNT),
                                            ::testing::Values((int) juce::Font::plain, (int) juce::Font::bold)),
                         [](const auto& info) {
                             return "Language" + std::to_string(std::get<0>(info.param))
                                  + (std::get<1>(info.param) == juce::Font::bold ? "Bold" : "Plain");
                         });

using LanguageFace = TypefaceFixture;

// A name that fontconfig has no stand-in for is matched by its language:
// the right face of the CJK collection, not the first one.
TEST_F(LanguageFace, MacFontNamesResolveToTheFaceOfTheirLanguage)
{
    const struct
    {
        const char* fontName;
        const char* family;
    } cases[] = {
        { "Arial", "Liberation Sans" },
        { "Heiti SC", "Noto Sans CJK SC" },
        { "Heiti TC", "Noto Sans CJK TC" },
        { "AppleGothic Regular", "Noto Sans CJK KR" },
        { "Hiragino Maru Gothic Pro W4", "Noto Sans CJK JP" },
    };

    for (const auto& c : cases)
    {
        auto* face = faceOf(juce::Font(c.fontName, 13.0f, juce::Font::plain));
        ASSERT_NE(face, nullptr) << c.fontName;
        EXPECT_EQ(face->getName(), c.family) << c.fontName;
    }
}

TEST_F(LanguageFace, EachCjkFaceDrawsItsOwnFormsOfSharedCharacters)
{
    // Characters whose regional forms differ between the Chinese, Korean and
    // Japanese standards.
    const juce::String shared = juce::CharPointer_UTF8("\xe9\xaa\xa8\xe7\x9b\xb4\xe5\x8c\x96\xe4\xbb\x8a");
    const char* fontNames[] = { "Heiti SC", "Heiti TC", "AppleGothic Regular", "Hiragino Maru Gothic Pro W4" };

    std::vector<std::vector<juce::Path>> outlines;
    for (auto* fontName : fontNames)
    {
        auto* face = faceOf(juce::Font(fontName, 13.0f, juce::Font::plain));
        ASSERT_NE(face, nullptr) << fontName;
        outlines.emplace_back();
        for (auto t = shared.getCharPointer(); ! t.isEmpty();)
        {
            juce::Path outline;
            ASSERT_TRUE(face->getOutlineForGlyph((int) t.getAndAdvance(), outline));
            outlines.back().push_back(outline);
        }
    }

    for (size_t a = 0; a < outlines.size(); ++a)
        for (size_t b = a + 1; b < outlines.size(); ++b)
            EXPECT_NE(outlines[a], outlines[b]) << fontNames[a] << " and " << fontNames[b] << " draw alike";
}
