/*
 * Checks that a JUCE message manager exists and belongs to the test thread.
 */
#include <gtest/gtest.h>

#include "includes/includes.h"

TEST(Build, MessageManagerRunsOnTheTestThread)
{
    // Asked without creating, since getInstance() would make a missing manager itself.
    ASSERT_NE(juce::MessageManager::getInstanceWithoutCreating(), nullptr);
    EXPECT_TRUE(juce::MessageManager::getInstance()->isThisTheMessageThread());
}
