/*
 * Draws pop-up menu items, showing a language's name in that language's own font. Both
 * drawPopupMenuItem overloads end in drawItem, which finishes early for a separator and otherwise
 * paints from back to front: highlight bar, picture or tick, caption, shortcut text, arrow. The
 * colour chosen near its start stays current for the tick, the texts and the arrow, so the order
 * of the steps matters. ItemFallbackFont swaps the process-wide fallback font name around the
 * drawing of a single item.
 */
#include "CustomLookAndFeel/LangLookAndFeel.h"
#include "Loader/TxtLoader.h"
#include "Table/Table.h"

namespace
{
// The fallback font name for as long as one item is drawn: the font of the
// language whose name the item shows, if it shows one; otherwise the name
// stays the current language's font, which the screen set.  The name is
// process-wide, so it is put back on every way out.
class ItemFallbackFont
{
public:
    // Saves the name before the search can change it. The comparison ignores case and the first
    // matching language wins; a text that matches none leaves the name as it was.
    explicit ItemFallbackFont(const juce::String& itemText)
        : m_saved(juce::Font::getFallbackFontName())
    {
        auto* loader = TxtLoader::getInstance();
        for (unsigned int language = 0; language < (unsigned int) LANGUAGE_COUNT; ++language)
        {
            if (itemText.equalsIgnoreCase(loader->getLang(language)))
            {
                juce::Font::setFallbackFontName(loader->getFont(language));
                break;
            }
        }
    }

    ~ItemFallbackFont() { juce::Font::setFallbackFontName(m_saved); }

    // Not copyable, because a second object would put the saved name back a second time, at the
    // end of its own life.
    ItemFallbackFont(const ItemFallbackFont&) = delete;
    ItemFallbackFont& operator=(const ItemFallbackFont&) = delete;

private:
    const juce::String m_saved;
};

// Two lines one pixel apart, black at 20 percent opacity above white at 40 percent, look like an
// engraved groove on a light menu.
void drawSeparator(juce::Graphics& g, int width, float halfH)
{
    g.setColour(juce::Colour(0x33000000));
    g.drawLine(5.5f, halfH, (float) width - 5.5f, halfH);
    g.setColour(juce::Colour(0x66FFFFFF));
    g.drawLine(5.5f, halfH + 1.0f, (float) width - 5.5f, halfH + 1.0f);
}

// The navy of the highlighted item is the program's own, whatever colour
// scheme the menu has.
const juce::Colour highlightColour(0xFF000040);
constexpr int rightBorder = 4;
} // namespace

LangLookAndFeel::LangLookAndFeel() = default;

LangLookAndFeel::~LangLookAndFeel() = default;

void LangLookAndFeel::drawPopupMenuItem(juce::Graphics& g, int width, int height, bool isSeparator, bool isActive,
                                        bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                        const juce::String& shortcutKeyText, juce::Image* image,
                                        const juce::Colour* textColourToUse)
{
    drawItem(g, width, height, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text, shortcutKeyText,
             image, nullptr, textColourToUse);
}

void LangLookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                        bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                        const juce::String& text, const juce::String& shortcutKeyText,
                                        const juce::Drawable* icon, const juce::Colour* textColourToUse)
{
    // Moves the origin to the item's corner, as drawItem draws from (0, 0); the saved state undoes
    // this, and the colour and font changes, on return.
    const juce::Graphics::ScopedSaveState state(g);
    g.setOrigin(area.getPosition());
    drawItem(g, area.getWidth(), area.getHeight(), isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text,
             shortcutKeyText, nullptr, icon, textColourToUse);
}

void LangLookAndFeel::drawItem(juce::Graphics& g, int width, int height, bool isSeparator, bool isActive,
                               bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                               const juce::String& shortcutKeyText, const juce::Image* image,
                               const juce::Drawable* icon, const juce::Colour* textColourToUse)
{
    const float halfH = (float) height * 0.5f;

    if (isSeparator)
    {
        drawSeparator(g, width, halfH);
        return;
    }

    const juce::Colour textColour = textColourToUse != nullptr ? *textColourToUse
                                                               : findColour(juce::PopupMenu::textColourId);
    // A highlighted item ignores textColourToUse. Its bar stays one pixel inside the item on every
    // side.
    if (isHighlighted)
    {
        g.setColour(highlightColour);
        g.fillRect(1, 1, width - 2, height - 2);
        g.setColour(findColour(juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour(textColour);
    }

    // Must follow the setColour calls above, since setting a colour also replaces the opacity.
    if (! isActive)
        g.setOpacity(0.3f);

    // A named local, so that the fallback name holds until the caption and shortcut text are
    // drawn; a temporary would restore it at once.
    const ItemFallbackFont fallbackFont(text);

    // The menu font, made smaller when the item is too low for it.
    juce::Font font(getPopupMenuFont());
    // An item 26 high allows a font height of up to 20.
    const float maxFontHeight = (float) height / 1.3f;
    if (font.getHeight() > maxFontHeight)
        font.setHeight(maxFontHeight);
    g.setFont(font);

    // The column for picture or tick, which also sets where the text starts. Multiplying first
    // keeps the precision: a height of 22 gives 110 / 4 = 27, whereas 22 / 4 * 5 would give 25.
    const int leftBorder = (height * 5) / 4;
    const auto iconPlacement = juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize;

    // Only one thing fits in the column: an image goes before an icon, and either of them before
    // the tick.
    if (image != nullptr)
    {
        g.drawImageWithin(*image, 2, 1, leftBorder - 4, height - 2, iconPlacement, false);
    }
    else if (icon != nullptr)
    {
        icon->drawWithin(g, { 2.0f, 1.0f, (float) (leftBorder - 4), (float) (height - 2) }, iconPlacement, 1.0f);
    }
    else if (isTicked)
    {
        const juce::Path tick = getTickShape(1.0f);
        // The tick is scaled, in proportion, to fit a box as high as the font's ascent and centred
        // on the item's middle line.
        const float th = font.getAscent();
        const float ty = halfH - th * 0.5f;
        g.fillPath(tick, tick.getTransformToScaleToFit(2.0f, ty, (float) (leftBorder - 4), th, true,
                                                       juce::Justification::centred));
    }

    g.drawFittedText(text, leftBorder, 0, width - (leftBorder + rightBorder), height,
                     juce::Justification::centredLeft, 1, 0.7f);

    if (shortcutKeyText.isNotEmpty())
    {
        // Derived from the font now in use, so it follows a caption font already reduced for a low
        // item: 16 becomes 12.
        juce::Font shortcutFont(g.getCurrentFont());
        shortcutFont.setHeight(shortcutFont.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale(0.95f);
        g.setFont(shortcutFont);
        g.drawText(shortcutKeyText, leftBorder, 0, width - (leftBorder + rightBorder + 4), height,
                   juce::Justification::centredRight, true);
    }

    if (hasSubMenu)
    {
        // Sized by the full menu font, so that arrows keep one size in items
        // of any height.
        const float arrowH = 0.6f * getPopupMenuFont().getAscent();
        // In an item 200 wide and 20 high, the arrow's upright side is at x = 188 and its tip
        // points right.
        const float ax = (float) width - (float) height * 0.6f;
        juce::Path arrow;
        arrow.addTriangle(ax, halfH - arrowH * 0.5f, ax, halfH + arrowH * 0.5f, ax + arrowH * 0.6f, halfH);
        g.fillPath(arrow);
    }
}
