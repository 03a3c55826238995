// The window's back-buffer image, once unused, is released 3 s after its last
// use (kvq_juce's patched LinuxComponentPeer), and the window's timer sleeps
// until then.  JUCE's millisecond counter is 32 bits wide and wraps to 0
// every 49.7 days: neither the release nor the timer may go wrong there.
#include <gtest/gtest.h>

#include "includes/includes.h"

#include <juce_gui_basics/native/juce_linux_UnusedImageRelease.h>

namespace
{
using juce::UnusedImageRelease;
using juce::uint32;

constexpr uint32 wrap = 0; // the counter's value just after 0xFFFFFFFF
constexpr uint32 keep = UnusedImageRelease::keepTimeMs;
} // namespace

TEST(UnusedImageRelease, IsDueKeepTimeAfterTheLastUseOnEitherSideOfTheWrap)
{
    struct Case
    {
        const char* what;
        uint32 lastUse;
        uint32 now;
        uint32 untilDue; // 0: due
    };
    constexpr uint32 before = wrap - 3500; // 3.5 s before the wrap
    const Case cases[] {
        { "just used", 1000000, 1000000, keep + 1 },
        { "a moment before due", 1000000, 1000000 + keep, 1 },
        { "due", 1000000, 1000000 + keep + 1, 0 },
        { "a minute late", 1000000, 1000000 + 60000, 0 },
        { "used before the wrap, due before it", before, before + keep + 1, 0 },
        { "used before the wrap, looked at late, after it", before, wrap + 100, 0 },
        { "used just before the wrap, not yet due after it", wrap - 1000, wrap + 1000, keep + 1 - 2000 },
        { "used just before the wrap, due after it", wrap - 1000, wrap + keep - 999, 0 },
        { "used at the counter's last value", 0xFFFFFFFF, wrap + keep, 0 },
        { "used at the wrap", wrap, wrap + keep, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(UnusedImageRelease::millisecondsUntilDue(c.now, c.lastUse), c.untilDue);
        EXPECT_EQ(UnusedImageRelease::isDue(c.now, c.lastUse), c.untilDue == 0);
    }
}

// The window arms its timer for the time until the release and releases
// when the timer fires: wherever the wrap falls, that first firing releases
// the image (a timer that fires while the release is not due would be armed
// again for 1 ms, and again, a thousand times a second).
TEST(UnusedImageRelease, TheTimerArmedForTheReleaseFiresWhenItIsDue)
{
    for (const uint32 lastUse : { wrap - keep - 2, wrap - keep - 1, wrap - 1000, wrap - 1, wrap, uint32 { 12345 } })
    {
        for (uint32 sinceLastUse = 0; sinceLastUse <= keep + 1; ++sinceLastUse)
        {
            const uint32 now = lastUse + sinceLastUse;
            const auto wait = UnusedImageRelease::millisecondsUntilDue(now, lastUse);
            if (wait == 0)
                continue;
            ASSERT_TRUE(UnusedImageRelease::isDue(now + wait, lastUse)) << lastUse << " + " << sinceLastUse;
            ASSERT_FALSE(UnusedImageRelease::isDue(now + wait - 1, lastUse)) << lastUse << " + " << sinceLastUse;
        }
    }
}
