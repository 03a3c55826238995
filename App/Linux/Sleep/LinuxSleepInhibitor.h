#pragma once

#include "Platform/SleepInhibitor.h"
#include "Sleep/LogindInhibitLock.h"
#include "Sleep/ScreenSaverSuspension.h"

// The sleep inhibitor on Linux: logind's lock against suspend and the idle
// action, and the X screen saver off.  A desktop with an idle timer of its
// own may still blank or lock the screen; that does the transfer no harm,
// which needs the machine awake, not the screen on.
class LinuxSleepInhibitor : public SleepInhibitor
{
public:
    explicit LinuxSleepInhibitor(int timeoutMs = LogindInhibitLock::DEFAULT_TIMEOUT_MS);

    // Whether logind granted its lock (waits for its answer).
    bool holdsLogindLock() { return m_logindLock.isHeld(); }
    bool suspendsScreenSaver() const noexcept { return m_screenSaver.isSuspending(); }

private:
    LogindInhibitLock m_logindLock;
    ScreenSaverSuspension m_screenSaver;
};
