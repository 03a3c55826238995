#include "TypefaceFixture.h"
#include "Fonts/FontconfigResolver.h"

// Machines without the CJK fonts, or without any font: text must still be
// drawn in the best font there is, and nothing may crash.
class MissingFonts : public TypefaceFixture
{
protected:
    // A fontconfig set-up with the system's rules but only these font
    // folders, and any further rules.
    std::shared_ptr<FontconfigResolver> resolverWithFonts(const juce::StringArray& folders,
                                                          const juce::String& rules = {})
    {
        juce::String config = "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n";
        for (const auto& folder : folders)
            config << "  <dir>" << folder << "</dir>\n";
        config << rules;
        config << "  <cachedir>/var/cache/fontconfig</cachedir>\n"
               << "  <include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n</fontconfig>\n";
        EXPECT_TRUE(m_config.getFile().replaceWithText(config));
        return std::make_shared<FontconfigResolver>(m_config.getFile());
    }

    juce::TemporaryFile m_config { ".conf" };
};

TEST_F(MissingFonts, KoreanWithoutCjkFontsGetsTheBestMatchAndDrawsBoxes)
{
    auto resolver = resolverWithFonts({ "/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype/liberation2" });
    install(std::make_unique<TypefaceLookAndFeel>(resolver));
    juce::Font::setFallbackFontName("AppleGothic Regular");

    const juce::Font font("AppleGothic Regular", 15.0f, juce::Font::plain);
    auto* face = faceOf(font);
    ASSERT_NE(face, nullptr);
    EXPECT_FALSE(face->getFile().getFullPathName().contains("noto")) << face->getFile().getFullPathName();

    // The model name still reads; the Korean script shows as boxes, not nothing.
    EXPECT_EQ(missingCharacters(*face, "KVQ-T5"), "");
    const juce::String korean = juce::CharPointer_UTF8("\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4");
    EXPECT_NE(missingCharacters(*face, korean), "");
    EXPECT_GT(inkedPixels(render(font, korean)), 20);
    EXPECT_GT(inkedPixels(render(juce::Font(15.0f), korean)), 20);
}

// JUCE's own lookup is never asked: it would build its list of font files
// (see OutsideEntriesTest for what that list reads).
TEST_F(MissingFonts, WithoutAnyFontTextGetsAnEmptyTypefaceAndDrawsNothing)
{
    auto resolver = resolverWithFonts({});
    EXPECT_EQ(resolver->findTypeface("Arial", "Regular", { "en" }), nullptr);

    install(std::make_unique<TypefaceLookAndFeel>(resolver));
    juce::Font::setFallbackFontName("Heiti SC");
    for (const juce::Font& font : { juce::Font("Heiti SC", 15.0f, juce::Font::plain), juce::Font(15.0f),
                                     juce::Font(15.0f, juce::Font::bold) })
    {
        ASSERT_NE(font.getTypefacePtr(), nullptr);
        EXPECT_EQ(faceOf(font), nullptr);
        EXPECT_EQ(inkedPixels(render(font, juce::CharPointer_UTF8("KVQ-T5 \xe7\xae\x80\xe4\xbd\x93\xe4\xb8\xad\xe6\x96\x87"))), 0);
    }

    // One typeface per family and style, however often asked: asked for a
    // glyph it lacks, it finds itself as the fallback and stops there.
    const auto heiti = m_lookAndFeel->findTypeface("Heiti SC", "Regular");
    EXPECT_NE(dynamic_cast<juce::CustomTypeface*>(heiti.get()), nullptr);
    EXPECT_EQ(heiti->getName(), "Heiti SC");
    EXPECT_EQ(m_lookAndFeel->findTypeface("Heiti SC", "Regular"), heiti);
    EXPECT_NE(m_lookAndFeel->findTypeface("Heiti SC", "Bold"), heiti);
}

TEST_F(MissingFonts, BoldOfAFamilyWithoutBoldFaceIsEmboldened)
{
    const auto rejectBold = "<selectfont><rejectfont><pattern><patelt name=\"weight\"><const>bold</const></patelt>"
                            "</pattern></rejectfont></selectfont>\n";
    auto resolver = resolverWithFonts({ "/usr/share/fonts/truetype/liberation2" }, rejectBold);
    auto regular = resolver->findTypeface("Arial", "Regular", { "en" });
    auto bold = resolver->findTypeface("Arial", "Bold", { "en" });
    ASSERT_NE(regular, nullptr);
    ASSERT_NE(bold, nullptr);
    ASSERT_EQ(bold->getStyle(), "Regular");

    EXPECT_GT(bold->getStringWidth("KVQ-T5"), regular->getStringWidth("KVQ-T5"));
    juce::Path thin, thick;
    ASSERT_TRUE(regular->getOutlineForGlyph('l', thin));
    ASSERT_TRUE(bold->getOutlineForGlyph('l', thick));
    EXPECT_GT(thick.getBounds().getWidth(), thin.getBounds().getWidth());
}

// A platform whose typefaces have no glyphs at all, as JUCE's own are
// without any font file: each missing glyph is asked of the fallback
// typeface, which with an empty fallback name is the default font's again.
TEST_F(MissingFonts, TypefacesWithoutGlyphsDrawNothingInsteadOfAskingInCircles)
{
    struct GlyphlessResolver : FontResolver
    {
        juce::Typeface::Ptr findTypeface(const juce::String&, const juce::String&, const juce::StringArray&) override
        {
            return new juce::CustomTypeface();
        }
    };
    install(std::make_unique<TypefaceLookAndFeel>(std::make_shared<GlyphlessResolver>()));
    juce::Font::setFallbackFontName({});

    for (const juce::Font& font : { juce::Font(15.0f), juce::Font(15.0f, juce::Font::bold),
                                    juce::Font("Arial", 15.0f, juce::Font::plain) })
    {
        EXPECT_EQ(font.getStringWidthFloat("KVQ-T5"), 0.0f);
        EXPECT_EQ(inkedPixels(render(font, "KVQ-T5")), 0);
    }
}
