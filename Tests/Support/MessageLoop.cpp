#include "MessageLoop.h"

#include "includes/includes.h"

namespace juce
{
// The step of JUCE's own event loop: waits until an event is pending (in
// poll on Linux, in GetMessage on Windows) and dispatches it; false at once
// when asked not to wait and nothing is pending.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
// Keeps the loop waking up, so that its time-out is looked at even when
// nothing else happens.
class WakeUp : private juce::Timer
{
public:
    explicit WakeUp(int intervalMs) { startTimer(intervalMs); }
    ~WakeUp() override { stopTimer(); }

private:
    void timerCallback() override {}
};
} // namespace

namespace MessageLoop
{
bool runUntil(const std::function<bool()>& condition, int timeoutMs)
{
    auto* messageManager = juce::MessageManager::getInstance();
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        messageManager->runDispatchLoopUntil(1);
    }
    return true;
}

void flush()
{
    // Messages are delivered in the order they were posted.
    auto done = std::make_shared<bool>(false);
    juce::MessageManager::callAsync([done] { *done = true; });
    runUntil([done] { return *done; });

    // JUCE on Windows takes all queued messages at once and delivers them
    // in one go: what they post meanwhile waits for the next round, after
    // the message above.  (On Linux it usually arrives within the same
    // millisecond of runUntil.)  A bounded number of rounds, so that a
    // timer that fires all the time cannot hold the test.
    for (int round = 0; round < 1000 && juce::dispatchNextMessageOnSystemQueue(true); ++round)
    {
    }
}

void runFor(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

bool runAsTheProgram(const std::function<bool()>& condition, int timeoutMs, int wakeUpMs)
{
    const WakeUp wakeUp(wakeUpMs);
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        juce::dispatchNextMessageOnSystemQueue(false);
    }
    return true;
}
} // namespace MessageLoop
