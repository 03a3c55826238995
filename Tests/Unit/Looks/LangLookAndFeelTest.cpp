#include "LooksFixture.h"
#include "CustomLookAndFeel/LangLookAndFeel.h"
#include "Table/Table.h"

namespace
{
constexpr int itemWidth = 200;
constexpr int itemHeight = 20; // the language combo box's height, and so its items'
const juce::Colour navy(0xFF000040);

struct ItemState
{
    bool active = true;
    bool highlighted = false;
    bool hasSubMenu = false;
};

juce::Image drawItem(LangLookAndFeel& look, const juce::String& text, ItemState state = {})
{
    juce::Image image(juce::Image::ARGB, itemWidth, itemHeight, true);
    juce::Graphics g(image);
    look.drawPopupMenuItem(g, itemWidth, itemHeight, false, state.active, state.highlighted, false,
                           state.hasSubMenu, text, {}, nullptr, nullptr);
    return image;
}

juce::Image drawItem(const juce::String& text, ItemState state = {})
{
    LangLookAndFeel look;
    return drawItem(look, text, state);
}

int maxAlpha(const juce::Image& image)
{
    int alpha = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            alpha = juce::jmax(alpha, (int) image.getPixelAt(x, y).getAlpha());
    return alpha;
}

// Notes the fallback font name at the moment the item asks for the menu
// font, which it does once the item's font is chosen, before any text.
class FallbackNameRecorder : public LangLookAndFeel
{
public:
    juce::Font getPopupMenuFont() override
    {
        m_namesSeen.add(juce::Font::getFallbackFontName());
        return LangLookAndFeel::getPopupMenuFont();
    }

    juce::StringArray m_namesSeen;
};
} // namespace

using LangLook = LooksFixture;

TEST_F(LangLook, HighlightedItemIsWhiteOnNavyInsetByOnePixel)
{
    const auto image = drawItem("English", { true, true });

    for (auto inside : { juce::Point<int>(1, 1), { itemWidth - 2, 1 }, { 1, itemHeight - 2 },
                         { itemWidth - 2, itemHeight - 2 }, { 24, 10 } })
        EXPECT_TRUE(colourNear(image, inside.x, inside.y, navy)) << inside.toString();
    for (auto outside : { juce::Point<int>(0, 0), { itemWidth - 1, 10 }, { 100, 0 }, { 100, itemHeight - 1 } })
        EXPECT_EQ(image.getPixelAt(outside.x, outside.y).getAlpha(), 0) << outside.toString();

    const auto text = inkBounds(image, drawItem("", { true, true }));
    ASSERT_FALSE(text.isEmpty());
    bool white = false;
    for (int x = text.getX(); x < text.getRight(); ++x)
        white = white || image.getPixelAt(x, 10).getBrightness() > 0.95f;
    EXPECT_TRUE(white);
}

// leftBorder = (20 * 5) / 4 = 25; the right border is 4.
TEST_F(LangLook, TextStartsAfterTheLeftBorderAndFitsTheItem)
{
    const auto text = inkBounds(drawItem("English"), drawItem(""));
    ASSERT_FALSE(text.isEmpty());
    EXPECT_GE(text.getX(), 25);
    EXPECT_LE(text.getX(), 27);

    const auto longText = inkBounds(drawItem("Nederlands Nederlands Nederlands Nederlands"), drawItem(""));
    EXPECT_GE(longText.getX(), 25);
    EXPECT_LE(longText.getRight(), itemWidth - 4);
    EXPECT_LE(longText.getHeight(), itemHeight);
}

TEST_F(LangLook, InactiveItemIsDrawnAtThirtyPercent)
{
    EXPECT_EQ(maxAlpha(drawItem("English")), 255);
    EXPECT_NEAR(maxAlpha(drawItem("English", { false })), 0.3 * 255, 1.5);

    // The highlight bar itself stays opaque; only the white text over it
    // fades, and the navy has no red of its own.
    const auto image = drawItem("English", { false, true });
    EXPECT_TRUE(colourNear(image, 1, 1, navy));
    int maxRed = 0;
    for (int y = 0; y < itemHeight; ++y)
        for (int x = 0; x < itemWidth; ++x)
            maxRed = juce::jmax(maxRed, (int) image.getPixelAt(x, y).getRed());
    EXPECT_NEAR(maxRed, 0.3 * 255, 1.5);
}

TEST_F(LangLook, SubMenuArrowSitsAtWidthLessSixTenthsOfTheHeight)
{
    const auto arrow = inkBounds(drawItem("", { true, false, true }), drawItem(""));
    EXPECT_EQ(arrow.getX(), itemWidth - 12);
}

// JUCE's pop-up menus call the form with an area and a drawable icon: the
// same item, moved to the area.
TEST_F(LangLook, MenusDrawTheSameItemInTheirArea)
{
    LangLookAndFeel look;
    for (bool highlighted : { false, true })
    {
        auto moved = blankImage(itemWidth + 30, itemHeight + 20);
        {
            juce::Graphics g(moved);
            look.drawPopupMenuItem(g, juce::Rectangle<int>(10, 7, itemWidth, itemHeight), false, true, highlighted,
                                   true, true, "Deutsch", {}, nullptr, nullptr);
        }
        auto item = blankImage(itemWidth, itemHeight);
        {
            juce::Graphics g(item);
            look.drawPopupMenuItem(g, itemWidth, itemHeight, false, true, highlighted, true, true, "Deutsch", {},
                                   nullptr, nullptr);
        }
        EXPECT_TRUE(samePixels(moved.getClippedImage({ 10, 7, itemWidth, itemHeight }).createCopy(), item));
        EXPECT_EQ(inkBounds(moved, blankImage(moved.getWidth(), moved.getHeight())),
                  inkBounds(item, blankImage(itemWidth, itemHeight)).translated(10, 7));
    }
}

// Each language's name is drawn with that language's font as the fallback
// font, whatever its case; any other text keeps the fallback name it found.
TEST_F(LangLook, LanguageNamesSwitchTheFallbackFontForTheItemOnly)
{
    auto& loader = *TxtLoader::getInstance();
    const juce::String before = "Fallback Before The Item";

    for (unsigned int language = 0; language < (unsigned int) LANGUAGE_COUNT; ++language)
    {
        const auto& name = loader.getLang(language);
        ASSERT_TRUE(name.isNotEmpty());
        for (const auto& text : { name, name.toUpperCase(), name.toLowerCase() })
        {
            SCOPED_TRACE(text);
            juce::Font::setFallbackFontName(before);
            FallbackNameRecorder look;
            drawItem(look, text, { true, language % 2 == 0 });
            ASSERT_FALSE(look.m_namesSeen.isEmpty());
            EXPECT_EQ(look.m_namesSeen[0], loader.getFont(language));
            EXPECT_EQ(juce::Font::getFallbackFontName(), before);
        }
    }

    for (const juce::String text : { "", "Deutsch ", "Englis", "Language" })
    {
        SCOPED_TRACE(text);
        juce::Font::setFallbackFontName(before);
        FallbackNameRecorder look;
        drawItem(look, text, { false, false, true });
        EXPECT_EQ(look.m_namesSeen.size(), 2); // the item's font and the arrow's
        for (const auto& seen : look.m_namesSeen)
            EXPECT_EQ(seen, before);
        EXPECT_EQ(juce::Font::getFallbackFontName(), before);
    }
}

// What the switch is for: with the English font as the fallback, JUCE's
// default menu font has no Japanese glyphs, yet the item "日本語" shows
// exactly as it does in the Japanese font.
TEST_F(LangLook, JapaneseNameShowsInTheJapaneseFont)
{
    auto& loader = *TxtLoader::getInstance();
    const auto& japanese = loader.getLang(11);
    juce::Font::setFallbackFontName(loader.getFont(0));

    auto expected = juce::Image(juce::Image::ARGB, itemWidth, itemHeight, true);
    {
        juce::Graphics g(expected);
        g.setColour(juce::Colours::black);
        g.setFont(juce::Font(loader.getFont(11), (float) itemHeight / 1.3f, juce::Font::plain));
        g.drawFittedText(japanese, 25, 0, itemWidth - 29, itemHeight, juce::Justification::centredLeft, 1, 0.7f);
    }
    EXPECT_FALSE(isBlank(expected));
    EXPECT_TRUE(samePixels(drawItem(japanese), expected));
    EXPECT_EQ(juce::Font::getFallbackFontName(), loader.getFont(0));
}
