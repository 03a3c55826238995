// JUCE's timer thread as kvq_juce builds it: it sleeps until the first timer
// is due, and with no timer until one is started, instead of looking every
// 100 ms.  What used to rest on that regular look must still hold: timers keep
// their intervals, however long the thread slept, and the approximate
// millisecond counter stays close to the clock.
#include <gtest/gtest.h>

#include "includes/includes.h"

#include "MessageLoop.h"

#include <chrono>
#include <thread>

namespace
{
// How long the timer thread is left asleep before a timer is started: longer
// than the interval checked, so that a countdown charged with the sleep fires
// at once.
constexpr int SLEEP_MS = 300;
constexpr int INTERVAL_MS = 200;
// A countdown is kept in whole milliseconds and may end a little early.
constexpr int EARLY_MS = 10;
// The other timer of two, due only much later.
constexpr int LONG_INTERVAL_MS = 5000;

class RecordingTimer : public juce::Timer
{
public:
    ~RecordingTimer() override { stopTimer(); }
    void timerCallback() override
    {
        if (firstCallAt == 0)
            firstCallAt = juce::Time::getMillisecondCounter();
    }
    juce::uint32 firstCallAt = 0;
};

// Makes sure that the timer thread runs, has no timer left and sleeps: the
// loop runs on until the thread has had the answer to its last call and found
// the timer gone (it waits for that answer, and after 300 ms calls again).
void startTimerThread()
{
    RecordingTimer first;
    first.startTimer(1);
    ASSERT_TRUE(MessageLoop::runUntil([&] { return first.firstCallAt != 0; }));
    first.stopTimer();
    MessageLoop::runFor(50);
}

// Milliseconds from now until the timer first fires, or -1 if it does not
// within its interval and a second.
int millisecondsUntilFirstCall(RecordingTimer& timer, int interval)
{
    const auto start = juce::Time::getMillisecondCounter();
    timer.startTimer(interval);
    if (!MessageLoop::runUntil([&] { return timer.firstCallAt != 0; }, interval + 1000))
        return -1;
    return (int) (timer.firstCallAt - start);
}

struct StartAfterSleep
{
    const char* name;
    bool anotherTimerRuns; // a timer due only after LONG_INTERVAL_MS
    bool restartThatTimer; // that timer is restarted, rather than a new one started
};

void PrintTo(const StartAfterSleep& startAfterSleep, std::ostream* out)
{
    *out << startAfterSleep.name;
}

class TimerStartedAfterSleep : public ::testing::TestWithParam<StartAfterSleep>
{
};

TEST_P(TimerStartedAfterSleep, WaitsItsWholeIntervalAndNoLonger)
{
    startTimerThread();
    RecordingTimer longTimer;
    if (GetParam().anotherTimerRuns)
        longTimer.startTimer(LONG_INTERVAL_MS);
    std::this_thread::sleep_for(std::chrono::milliseconds(SLEEP_MS));

    RecordingTimer newTimer;
    auto& timer = GetParam().restartThatTimer ? longTimer : newTimer;
    const int waited = millisecondsUntilFirstCall(timer, INTERVAL_MS);

    EXPECT_GE(waited, INTERVAL_MS - EARLY_MS);
    // Late by at most what a loaded machine adds, far from the long timer's time.
    EXPECT_LT(waited, INTERVAL_MS + 500);
}

INSTANTIATE_TEST_SUITE_P(TimerThread, TimerStartedAfterSleep,
                         ::testing::Values(StartAfterSleep { "NoOtherTimer", false, false },
                                           StartAfterSleep { "BesideALaterTimer", true, false },
                                           StartAfterSleep { "RestartedToAShorterInterval", true, true }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TimerThread, ApproximateCounterStaysWithinATenthOfASecondWhileNoTimerRuns)
{
    startTimerThread();
    // Nothing runs on the message thread meanwhile that could read the clock.
    std::this_thread::sleep_for(std::chrono::milliseconds(SLEEP_MS));

    const auto approximate = juce::Time::getApproximateMillisecondCounter();
    const auto exact = juce::Time::getMillisecondCounter();
    EXPECT_LE(exact - approximate, 100u);
}
} // namespace
