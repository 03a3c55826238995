#include "SleepBusTest.h"

#include "MessageLoop.h"
#include "UpdaterHarness.h"

#include <functional>

namespace
{
using Fault = EmulatedController::Fault;
using Status = MainComponent::UpdaterStatus_t;

Firmware smallFirmware()
{
    return Firmware::withLengths({ 130, 0, 62, 1, 0, 0, 0, 200 });
}

bool logindListsInhibitors(PrivateSystemBus& bus, size_t count)
{
    return MessageLoop::runUntil([&] {
        const auto list = bus.inhibitors();
        return list && list->size() == count;
    });
}
} // namespace

// The real component with the platform's inhibitor, over the emulated
// controller.  The controller keeps silent after the start report, so the
// transfer stays in STATUS_UPDATING until a case ends it its own way.
struct UpdateEnd
{
    const char* name;
    std::function<void(UpdaterHarness&)> end;
    Status finalStatus;   // STATUS_NONE: the component is gone
};

void PrintTo(const UpdateEnd& end, std::ostream* os)
{
    *os << end.name;
}

class SleepWhileUpdatingTest : public SleepBusTest, public ::testing::WithParamInterface<UpdateEnd>
{
};

TEST_P(SleepWhileUpdatingTest, LockHeldOnlyWhileUpdating)
{
    ASSERT_TRUE(bus().startLogind());
    UpdaterHarness::Options options;
    options.replyTimeoutMs = 20000;   // never reached: each case ends the transfer itself
    UpdaterHarness harness(smallFirmware().builder(), options);
    harness.controller().injectFault(0, Fault::silence());

    harness.pressOk();
    ASSERT_EQ(harness.component().getStatus(), MainComponent::STATUS_READY);
    EXPECT_EQ(bus().inhibitors(), std::vector<PrivateSystemBus::Inhibitor> {});

    harness.pressOk();
    ASSERT_TRUE(harness.waitForStatus(MainComponent::STATUS_UPDATING));
    ASSERT_TRUE(logindListsInhibitors(bus(), 1));
    // Only a display has a screen saver to hold off.
    const bool hasDisplay = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    EXPECT_EQ(juce::Desktop::isScreenSaverEnabled(), ! hasDisplay);

    GetParam().end(harness);
    if (GetParam().finalStatus != MainComponent::STATUS_NONE)
    {
        EXPECT_TRUE(harness.waitForStatus(GetParam().finalStatus));
    }
    EXPECT_TRUE(logindListsInhibitors(bus(), 0));
    EXPECT_TRUE(juce::Desktop::isScreenSaverEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Sleep, SleepWhileUpdatingTest,
    ::testing::Values(
        // The missing answer to the start report comes late; the rest of the
        // conversation goes as usual.
        UpdateEnd { "Completes",
                    [](UpdaterHarness& harness) {
                        harness.controller().sendBurst(1, EmulatedController::Reply::startOk);
                    },
                    MainComponent::STATUS_COMPLETE },
        UpdateEnd { "ControllerUnplugged", [](UpdaterHarness& harness) { harness.unplug(); },
                    MainComponent::STATUS_ERROR },
        UpdateEnd { "QuitDuringTransfer", [](UpdaterHarness& harness) { harness.destroyComponent(); },
                    MainComponent::STATUS_NONE }),
    [](const ::testing::TestParamInfo<UpdateEnd>& info) { return std::string(info.param.name); });

// Without logind the update goes on unprotected, as if nothing were asked.
TEST_F(SleepBusTest, UpdateCompletesWithoutLogind)
{
    const auto firmware = smallFirmware();
    UpdaterHarness harness(firmware.builder());

    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(harness.startTransfer());
    ASSERT_TRUE(harness.waitForFinalStatus());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    EXPECT_EQ(harness.component().getStatus(), MainComponent::STATUS_COMPLETE);
    EXPECT_TRUE(harness.controller().checkFirmware().ok());
}
