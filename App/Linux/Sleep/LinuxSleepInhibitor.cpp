#include "Sleep/LinuxSleepInhibitor.h"

LinuxSleepInhibitor::LinuxSleepInhibitor(int timeoutMs) : m_logindLock(timeoutMs)
{
}

std::unique_ptr<SleepInhibitor> SleepInhibitor::create()
{
    return std::make_unique<LinuxSleepInhibitor>();
}
