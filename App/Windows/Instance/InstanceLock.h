#pragma once

#include "Instance/SessionUser.h"

#include <windows.h>

#include <memory>
#include <string>
#include <thread>

// The named mutex whose holder is the user's instance.  The kernel gives it
// to one thread at a time, and releases it (as abandoned) when that thread
// or its process ends, however it ends: a crashed instance leaves nothing in
// the way.
//
// A mutex belongs to the thread that takes it, while a channel is claimed,
// kept and deleted by whichever thread its owner likes.  So a thread of the
// lock's own takes the mutex, holds it, and releases it when the lock is
// deleted.
class InstanceLock
{
public:
    struct Opening
    {
        std::unique_ptr<InstanceLock> lock;
        // Why there is no lock: the name is another user's, or the system
        // refused the mutex.
        const char* refusal = nullptr;
        bool nameIsAnotherUsers = false;
    };

    // Opens the mutex of that name, creating it (owned by the user, for the
    // user alone) if there is none, and tries to take it: a free mutex is
    // held when this returns; a taken one is waited for from then on.  A mutex of
    // that name that another user owns, or that the user may not open, or
    // another kind of object of that name, is refused: whoever made it first
    // could otherwise hold it and stop every launch.
    static Opening open(const std::wstring& name, SessionUser& user);

    // Releases the mutex if it is held.
    ~InstanceLock();

    // Waits at most timeoutMs for the mutex; whether this lock holds it.
    bool waitUntilHeld(DWORD timeoutMs) const;

private:
    explicit InstanceLock(HANDLE mutex);
    void hold();

    const HANDLE m_mutex;
    const HANDLE m_tried;   // manual-reset: the keeper has tried once
    const HANDLE m_held;    // manual-reset: the keeper has taken the mutex
    const HANDLE m_release; // manual-reset: the lock is being deleted
    std::thread m_keeper;

    JUCE_DECLARE_NON_COPYABLE(InstanceLock)
};
