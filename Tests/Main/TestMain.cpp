#include <gtest/gtest.h>

#include "includes/includes.h"

// Every test runs on JUCE's message thread, as the program's own code does;
// no display is needed for components painted into images.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
