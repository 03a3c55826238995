#include <gtest/gtest.h>

#include "includes/includes.h"
#include "CustomLookAndFeel/TypefaceLookAndFeel.h"
#include "Loader/TxtLoader.h"
#include "Table/Table.h"

#include <memory>

// JUCE's default font, which the language menu and the progress bar draw
// with, follows the fallback font name that the screens set to the current
// language's Windows font.  GDI's glyph numbers are each font's own, so a
// number drawn from another font than the one that laid the text out shows
// other characters.
namespace
{
juce::Image draw(const juce::Font& font, const juce::String& text)
{
    juce::Image image(juce::Image::ARGB, 120, 30, true);
    juce::Graphics g(image);
    g.setColour(juce::Colours::black);
    g.setFont(font);
    // Graphics keeps laid-out text for the process, as the widgets draw it.
    g.drawText(text, 0, 0, image.getWidth(), image.getHeight(), juce::Justification::centred, false);
    return image;
}

// A text laid out afresh, never through JUCE's cache.
juce::Image layOutAndDraw(const juce::Font& font, const juce::String& text)
{
    juce::Image image(juce::Image::ARGB, 120, 30, true);
    juce::Graphics g(image);
    g.setColour(juce::Colours::black);
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText(font, text, 0, 0, (float) image.getWidth(), (float) image.getHeight(),
                         juce::Justification::centred, 1, 1.0f);
    glyphs.draw(g);
    return image;
}

bool samePixels(const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

int inkedPixels(const juce::Image& image)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += image.getPixelAt(x, y).getAlpha() > 0 ? 1 : 0;
    return count;
}

class DefaultFont : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TxtLoader::createInstance();
        m_savedFallbackName = juce::Font::getFallbackFontName();
        install();
    }

    void TearDown() override
    {
        juce::Font::setFallbackFontName(m_savedFallbackName);
        m_lookAndFeel.reset();
        TxtLoader::releaseInstance();
    }

    // A look-and-feel of its own, as each main component makes one.
    void install()
    {
        m_lookAndFeel.reset();
        m_lookAndFeel = std::make_unique<TypefaceLookAndFeel>();
        m_lookAndFeel->makeDefault();
    }

    static juce::String fontOf(int language) { return TxtLoader::getInstance()->getFont((unsigned int) language); }

    std::unique_ptr<TypefaceLookAndFeel> m_lookAndFeel;
    juce::String m_savedFallbackName;
};
} // namespace

// The language menu: each name drawn in the default font under its own
// language's font name looks as in that font itself.
TEST_F(DefaultFont, DrawsEachLanguagesNameInThatLanguagesFont)
{
    for (int language = 0; language < LANGUAGE_COUNT; ++language)
    {
        const auto& name = TxtLoader::getInstance()->getLang((unsigned int) language);
        juce::Font::setFallbackFontName(fontOf(language));
        const auto throughDefault = layOutAndDraw(juce::Font(15.0f), name);
        EXPECT_GT(inkedPixels(throughDefault), 50) << language;
        EXPECT_TRUE(samePixels(throughDefault, layOutAndDraw(juce::Font(fontOf(language), 15.0f, juce::Font::plain),
                                                             name)))
            << language;
    }
}

// The progress bar's "42%" of one main component, drawn again under the
// next one in another language: JUCE reuses the first layout, whose glyphs
// must still be drawn from the font that laid it out.
TEST_F(DefaultFont, TextLaidOutUnderAnEarlierLookAndFeelKeepsItsCharacters)
{
    const juce::String percent = "42%";
    juce::Font::setFallbackFontName(fontOf(0));
    const auto first = draw(juce::Font(17.0f), percent);
    ASSERT_GT(inkedPixels(first), 20);

    for (int language : { 8, 10, 11, 0 })
    {
        install();
        juce::Font::setFallbackFontName(fontOf(language));
        EXPECT_TRUE(samePixels(draw(juce::Font(17.0f), percent), first)) << "under language " << language;
    }
}
