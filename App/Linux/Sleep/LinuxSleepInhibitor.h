#pragma once

#include "Platform/SleepInhibitor.h"
#include "Sleep/LogindInhibitLock.h"
#include "Sleep/ScreenSaverSuspension.h"

#include <optional>

// The sleep inhibitor on Linux: logind's lock against suspend and the idle
// action, and the X screen saver off.  A desktop with an idle timer of its
// own may still blank or lock the screen; that does the transfer no harm,
// which needs the machine awake, not the screen on.
//
// A program without a window leaves the screen saver alone: turning it off
// would open a connection to the X display just for that.
class LinuxSleepInhibitor : public SleepInhibitor
{
public:
    enum class ScreenSaver
    {
        off,
        untouched
    };

    explicit LinuxSleepInhibitor(int timeoutMs = LogindInhibitLock::DEFAULT_TIMEOUT_MS,
                                 ScreenSaver screenSaver = ScreenSaver::off);

    // Whether logind granted its lock (waits for its answer).
    bool holdsLogindLock() { return m_logindLock.isHeld(); }
    bool suspendsScreenSaver() const noexcept { return m_screenSaver.has_value() && m_screenSaver->isSuspending(); }

private:
    LogindInhibitLock m_logindLock;
    std::optional<ScreenSaverSuspension> m_screenSaver;
};
