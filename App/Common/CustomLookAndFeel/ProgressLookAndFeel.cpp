#include "CustomLookAndFeel/ProgressLookAndFeel.h"

#include <algorithm>

ProgressLookAndFeel::ProgressLookAndFeel() = default;

ProgressLookAndFeel::~ProgressLookAndFeel() = default;

void ProgressLookAndFeel::drawProgressBar(juce::Graphics& g, juce::ProgressBar& progressBar, int width, int height,
                                          double progress, const juce::String& textToShow)
{
    // The bar's own colour only: the screen sets it on the bar itself, and a
    // colour inherited from the screen behind would hide the track.
    g.setColour(progressBar.findColour(juce::ProgressBar::backgroundColourId, false));
    g.fillRect(0, 0, width, height);

    // The gradient ends at height - 4, two pixels above the bar's bottom
    // edge, so the lowest rows take the bottom colour unchanged.
    const juce::Colour top(0xFFA7A7A7);
    const juce::Colour middle(0xFF646464);
    const juce::Colour bottom(0xFF6C6C6C);
    juce::ColourGradient gradient(top, 2.0f, 2.0f, bottom, 2.0f, (float) (height - 4), false);
    gradient.addColour(0.0, top);
    gradient.addColour(0.5, middle);
    gradient.addColour(1.0, bottom);
    g.setGradientFill(gradient);

    // max() before min(): a NaN progress ends up as an empty bar.
    const double available = (double) (width - 4);
    const double filled = std::min(std::max(0.0, progress * available), available);
    g.fillRect(2.0f, 2.0f, (float) filled, (float) (height - 4));

    if (textToShow.isEmpty())
        return;

    g.setColour(juce::Colours::white);
    juce::Font font(g.getCurrentFont());
    font.setHeight((float) height * 0.8f);
    font.setStyleFlags(juce::Font::plain);
    g.setFont(font);
    g.drawText(textToShow, 0, 0, width, height, juce::Justification::centred, false);
}
