#include <gtest/gtest.h>

#include "includes/includes.h"

#include <cstdlib>

// Every test runs on JUCE's message thread, as the program's own code does;
// no display is needed for components painted into images.
int main(int argc, char** argv)
{
#if ! JUCE_WINDOWS
    // The program asks logind on the system bus not to sleep while it
    // updates; no test may take such a lock on the machine it runs on.  Tests
    // of that lock start a bus of their own and point this variable at it.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/kvq-tests-have-no-system-bus", 1);

    // Nor may a test use a display it did not start.  JUCE connects to ":0.0"
    // when DISPLAY is unset, so a test run beside a window test (whose Xvfb
    // may be display 0) would draw there and die with it, and on a desktop
    // its layouts would follow the desktop's scale.  A name that is not a
    // display's leaves JUCE without one, as on a machine without X.
    setenv("DISPLAY", ":kvq-tests-have-no-display", 1);
#endif

    ::testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
