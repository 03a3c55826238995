#include "Sleep/LinuxSleepInhibitor.h"

LinuxSleepInhibitor::LinuxSleepInhibitor(int timeoutMs) : m_logindLock(timeoutMs)
{
}

// logind keeps its own fixed text (LogindInhibitLock), for whoever lists
// the locks.
std::unique_ptr<SleepInhibitor> SleepInhibitor::create(const juce::String&)
{
    return std::make_unique<LinuxSleepInhibitor>();
}
