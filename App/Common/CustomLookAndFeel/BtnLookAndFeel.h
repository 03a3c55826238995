#pragma once

#include "includes/includes.h"

// The look of the program's push buttons (AlineButton): a rounded outline
// whose short ends are half-circles, filled with a vertical gradient that
// turns from grey-white to blue while the button is held down.  Only the
// background is drawn here; the caption is the button's own.
//
// Based on JUCE's classic look (LookAndFeel_V2), the light look that the
// program's grey screens were designed with.
class BtnLookAndFeel : public juce::LookAndFeel_V2
{
public:
    BtnLookAndFeel();
    ~BtnLookAndFeel() override;

    // Draws the background of `button` over its whole bounds, square on the
    // edges where it is connected to a neighbour.  Neither the mouse-over
    // flag, nor the enabled state, nor the keyboard focus changes it.
    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                              bool isMouseOverButton, bool isButtonDown) override;

    // Draws the button shape into the rectangle (x, y, width, height):
    // filled with the gradient of the up or down state, outlined in
    // `colour` darkened.  A negative cornerSize makes the short sides
    // half-circles; a corner is rounded only if neither of its edges is
    // flat.  Draws nothing when the shape is no wider or higher than its
    // outline.
    static void drawBackground(juce::Graphics& g, float x, float y, float width, float height,
                               const juce::Colour& colour, float outlineThickness, float cornerSize,
                               bool flatOnLeft, bool flatOnRight, bool flatOnTop, bool flatOnBottom,
                               bool buttonDown);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BtnLookAndFeel)
};
