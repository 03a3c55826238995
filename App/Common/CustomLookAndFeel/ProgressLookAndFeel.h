#pragma once

#include "includes/includes.h"

// The look of the transfer's progress bar: a track in the bar's own
// background colour, a grey gradient bar growing from the left inside a
// 2-pixel margin, and the bar's text in white across the middle.
//
// Based on JUCE's classic look (LookAndFeel_V2), like the program's other
// looks.
class ProgressLookAndFeel : public juce::LookAndFeel_V2
{
public:
    ProgressLookAndFeel();
    ~ProgressLookAndFeel() override;

    // Draws the bar into (0, 0, width, height).  `progress` outside 0 to 1
    // shows an empty or a full bar; an empty text draws no text.
    void drawProgressBar(juce::Graphics& g, juce::ProgressBar& progressBar, int width, int height,
                         double progress, const juce::String& textToShow) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ProgressLookAndFeel)
};
