/*
 * Puts together what an inhibitor holds: the logind request starts first, on its own thread, and
 * the screen saver is suspended only for ScreenSaver::off.
 */
#include "Sleep/LinuxSleepInhibitor.h"

LinuxSleepInhibitor::LinuxSleepInhibitor(int timeoutMs, ScreenSaver screenSaver) : m_logindLock(timeoutMs)
{
    if (screenSaver == ScreenSaver::off)
        m_screenSaver.emplace();
}

// logind keeps its own fixed text (LogindInhibitLock), for whoever lists
// the locks.
std::unique_ptr<SleepInhibitor> SleepInhibitor::create(const juce::String&)
{
    return std::make_unique<LinuxSleepInhibitor>();
}

std::unique_ptr<SleepInhibitor> SleepInhibitor::createForConsole(const juce::String&)
{
    // The time-out is the default one, named here only to reach the second parameter.
    return std::make_unique<LinuxSleepInhibitor>(LogindInhibitLock::DEFAULT_TIMEOUT_MS,
                                                 LinuxSleepInhibitor::ScreenSaver::untouched);
}
