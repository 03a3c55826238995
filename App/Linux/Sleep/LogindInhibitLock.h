#pragma once

#include <future>

// An inhibitor lock of systemd-logind: while logind holds it, the system
// neither suspends (by the user's menu, the lid, or a timer), nor shuts down
// or reboots, nor runs its idle action: each would cut the controller's power
// in the middle of an update.  logind keeps the lock for as long as the file descriptor that its
// Inhibit call returns stays open, and drops it by itself when that
// descriptor closes, so a crashed program cannot leave the machine unable to
// sleep.
//
// The lock is asked for on the system bus (DBUS_SYSTEM_BUS_ADDRESS, when set,
// names another bus) by a thread of its own: a busy or hung bus never holds up
// the message thread, and the whole request, connecting included, gives up
// after the time-out.  Without a system bus, without logind, or when logind
// refuses, nothing is held and nothing is said.
class LogindInhibitLock
{
public:
    // What the lock holds off and how it shows in `systemd-inhibit --list`.
    static constexpr const char* WHAT = "sleep:shutdown:idle";
    static constexpr const char* WHO = "KVQ-T5 Updater";
    static constexpr const char* WHY = "Firmware update in progress: the controller must stay powered";
    static constexpr const char* MODE = "block";

    // Long enough for a loaded logind, short enough that quitting right after
    // the request waits no longer than a moment.
    static constexpr int DEFAULT_TIMEOUT_MS = 1000;

    // Starts the request.
    explicit LogindInhibitLock(int timeoutMs = DEFAULT_TIMEOUT_MS);
    // Releases the lock; a request still under way is waited for first, at
    // most until its time-out.
    ~LogindInhibitLock();

    LogindInhibitLock(const LogindInhibitLock&) = delete;
    LogindInhibitLock& operator=(const LogindInhibitLock&) = delete;

    // Waits for the outcome of the request, at most until its time-out: true
    // when logind granted the lock.
    bool isHeld();

private:
    // The lock's descriptor, or -1.
    static int requestLock(int timeoutMs);
    int settle();

    std::future<int> m_request;
    int m_fd = -1;
};
