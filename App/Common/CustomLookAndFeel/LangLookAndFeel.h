#pragma once

#include "includes/includes.h"

// The look of the language menu's items.  Each language's name is drawn
// with that language's font as JUCE's fallback font, so that a name in a
// script the menu font lacks (Russian, Chinese, Korean, Japanese) still
// shows; the highlighted item is a dark navy bar with white text.
//
// Based on JUCE's classic look (LookAndFeel_V2): a white menu and a white
// combo box, the look that suits the program's light grey screens, and
// whose menu text colours are already the ones wanted here (black, and
// white when highlighted).
class LangLookAndFeel : public juce::LookAndFeel_V2
{
public:
    LangLookAndFeel();
    ~LangLookAndFeel() override;

    // Draws one menu item into (0, 0, width, height): a separator line, or
    // the optional image or tick, the text and the shortcut text, and a
    // sub-menu arrow.  `image` and `textColourToUse` may be null.  Changes
    // JUCE's fallback font name while drawing an item whose text is a
    // language name, and restores it before returning.
    void drawPopupMenuItem(juce::Graphics& g, int width, int height, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, juce::Image* image,
                           const juce::Colour* textColourToUse);

    // What JUCE's pop-up menus call: the same drawing in `area`, with the
    // item's icon as a drawable.
    void drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColourToUse) override;

private:
    void drawItem(juce::Graphics& g, int width, int height, bool isSeparator, bool isActive, bool isHighlighted,
                  bool isTicked, bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                  const juce::Image* image, const juce::Drawable* icon, const juce::Colour* textColourToUse);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LangLookAndFeel)
};
