#pragma once

#include "includes/includes.h"

class BtnLookAndFeel;

// The program's push button: a juce::Button that draws its caption itself,
// aligned, in a typeface and style of its own and always near-black, over
// the rounded gradient background of its own BtnLookAndFeel.  Only the
// toggle state (which colour) and the pressed state (the background) change
// its look; hovering and disabling do not.
class AlineButton : public juce::Button
{
public:
    // `name` is both the component name and the first caption.  The button
    // and button-on colours (juce::TextButton::buttonColourId and
    // buttonOnColourId) start as opaque black.
    explicit AlineButton(const juce::String& name);
    ~AlineButton() override;

    // Sets the caption and repaints, even when the caption is unchanged
    // (juce::Button::setButtonText repaints only on a change).
    void setButtonText(const juce::String& newText);

    // These take effect at the next repaint; they do not repaint.
    void setAline(const juce::Justification& aline);
    void setFont(const juce::String& fontName);
    void setStyle(const int& style); // juce::Font style flags: plain 0, bold 1, italic 2, underlined 4

    // The font the caption is drawn in at the button's current height: the
    // typeface and style set, at most 13 high and never more than 0.8 of
    // the button's height.
    juce::Font getCaptionFont() const;

    // The background by the look-and-feel, then the caption into the bounds
    // inset by 4 pixels, on one line, squeezed to at least 0.7 of its width.
    void paintButton(juce::Graphics& g, bool isMouseOverButton, bool isButtonDown) override;

private:
    BtnLookAndFeel* m_pBtnLookAndFeel;
    juce::Justification m_aline;
    juce::String m_fontName;
    int m_style;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AlineButton)
};
