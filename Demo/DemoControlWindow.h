#pragma once

#include "includes/includes.h"

#include "EmulatedController.h"
#include "EmulatedHid.h"

#include <memory>

// The demo build's second window, "Demo controller": plugs and unplugs an
// emulated KVQ-T5 in update mode, and chooses how the next plugged
// controller misbehaves.  Closing it quits the demo.
class DemoControlWindow : public juce::DocumentWindow
{
public:
    explicit DemoControlWindow(EmulatedHid& hid);
    ~DemoControlWindow() override;

    void closeButtonPressed() override;

    // The controller's answers, by the fault chosen.
    enum class Fault
    {
        none,
        wrongStatusAtStart,
        silence,
        segmentDoneMidSegment,
        unplugMidTransfer,
        busyFinish
    };
    static std::shared_ptr<EmulatedController> makeController(Fault fault);

private:
    class Panel;
};
