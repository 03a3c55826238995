#include "MainComponent/MainComponent.h"

MainComponent::MainComponent()
{
    setSize(420, 170);
}

MainComponent::~MainComponent() = default;

void MainComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(234, 234, 234));
}
