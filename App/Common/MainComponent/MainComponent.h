#pragma once

#include "includes/includes.h"

// The main window's one component.  Stand-in until the screens exist.
class MainComponent : public juce::Component
{
public:
    MainComponent();
    ~MainComponent() override;

    void paint(juce::Graphics& g) override;
};
