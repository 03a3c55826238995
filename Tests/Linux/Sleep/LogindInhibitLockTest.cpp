#include "SleepBusTest.h"

#include "Sleep/LinuxSleepInhibitor.h"
#include "Sleep/LogindInhibitLock.h"

#include <chrono>
#include <functional>

namespace
{
const PrivateSystemBus::Inhibitor ourInhibitor { "sleep:shutdown:idle", "KVQ-T5 Updater",
                                                 "Firmware update in progress: the controller must stay powered",
                                                 "block" };

int millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return (int) std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}
} // namespace

TEST_F(SleepBusTest, LockIsHeldWithOurNamesUntilDestroyed)
{
    ASSERT_TRUE(bus().startLogind());
    ASSERT_EQ(bus().inhibitors(), std::vector<PrivateSystemBus::Inhibitor> {});

    {
        LogindInhibitLock lock;
        ASSERT_TRUE(lock.isHeld());
        EXPECT_EQ(bus().inhibitors(), std::vector<PrivateSystemBus::Inhibitor> { ourInhibitor });
    }

    // logind drops the lock when its descriptor closes: ours was the last.
    EXPECT_TRUE(bus().waitForInhibitorCount(0));
}

TEST_F(SleepBusTest, PlatformInhibitorHoldsLogindLockAndScreenSaverOffForItsLifetime)
{
    ASSERT_TRUE(bus().startLogind());
    // Without a display JUCE cannot reach the screen saver, and must not try.
    const bool hasDisplay = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;

    {
        const auto inhibitor = SleepInhibitor::create("Updating your KVQ-T5 firmware.");
        auto& linuxInhibitor = dynamic_cast<LinuxSleepInhibitor&>(*inhibitor);
        EXPECT_TRUE(linuxInhibitor.holdsLogindLock());
        EXPECT_EQ(linuxInhibitor.suspendsScreenSaver(), hasDisplay);
        EXPECT_EQ(juce::Desktop::isScreenSaverEnabled(), ! hasDisplay);
    }

    EXPECT_TRUE(juce::Desktop::isScreenSaverEnabled());
    EXPECT_TRUE(bus().waitForInhibitorCount(0));
}

// Wherever logind cannot give the lock, the request ends by its time-out at
// the latest, holds nothing and prints nothing.
struct NoLockCase
{
    const char* name;
    std::function<bool(PrivateSystemBus&)> prepare;
};

void PrintTo(const NoLockCase& noLockCase, std::ostream* os)
{
    *os << noLockCase.name;
}

class NoLockTest : public SleepBusTest, public ::testing::WithParamInterface<NoLockCase>
{
};

TEST_P(NoLockTest, RequestEndsSilentlyWithoutLock)
{
    ASSERT_TRUE(GetParam().prepare(bus()));
    constexpr int timeoutMs = 200;
    // Far below sd-bus's own 25-second defaults, which a missed time-out would show.
    constexpr int slackMs = 3000;

    ::testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    {
        LogindInhibitLock lock(timeoutMs);
        EXPECT_FALSE(lock.isHeld());
    }
    EXPECT_LT(millisecondsSince(start), timeoutMs + slackMs);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Sleep, NoLockTest,
    ::testing::Values(
        NoLockCase { "NoSystemBus",
                     [](PrivateSystemBus&) {
                         // The bus restores the variable when it goes.
                         return setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system_bus_socket", 1) == 0;
                     } },
        NoLockCase { "NoLogindOnTheBus", [](PrivateSystemBus&) { return true; } },
        NoLockCase { "LogindWithoutInhibit", [](PrivateSystemBus& bus) { return bus.startLogindWithoutInhibit(); } },
        NoLockCase { "LogindHangs", [](PrivateSystemBus& bus) { return bus.startLogind() && bus.freezeLogind(); } }),
    [](const ::testing::TestParamInfo<NoLockCase>& info) { return std::string(info.param.name); });
