#include <gtest/gtest.h>

#include "includes/includes.h"

#include "MessageLoop.h"

// A window goes on painting after its first paint, whatever the display
// offers: an output that waits for its vertical blank, one that cannot, or
// none at all (Wine's null display driver, on which the test programs run
// without a display, offers no Direct3D).

namespace
{
class CountingComponent : public juce::Component
{
public:
    int paints = 0;

    void paint(juce::Graphics& g) override
    {
        ++paints;
        g.fillAll(juce::Colours::darkgrey);
    }
};
} // namespace

TEST(Window, GoesOnRepaintingAfterItsFirstPaint)
{
    CountingComponent component;
    component.setSize(120, 80);
    component.addToDesktop(juce::ComponentPeer::windowHasTitleBar);
    component.setVisible(true);
    ASSERT_TRUE(MessageLoop::runUntil([&] { return component.paints > 0; }, 5000)) << "no first paint";

    for (int round = 1; round <= 3; ++round)
    {
        const int before = component.paints;
        component.repaint();
        EXPECT_TRUE(MessageLoop::runUntil([&] { return component.paints > before; }, 5000)) << "repaint " << round;
    }
}
