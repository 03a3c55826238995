#include "MessageLoop.h"

#include "includes/includes.h"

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
}

void runFor(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}
} // namespace MessageLoop
