#pragma once

#include "Platform/HidDevice.h"

#include <windows.h>

#include <mutex>
#include <string>

// The claim on a controller for one update: a mutex in the machine's
// Global\ namespace named after the device's interface path, so that every
// user, session and program that asks for it meets the same object.
//
// Any authenticated user, and the system, may wait on it and release it, but
// no one may change its access list, its creator included.  It is held only
// while an update runs and released by the thread that took it; a holder
// that ends without releasing it leaves it abandoned, which the next taker
// counts as free.
class UpdateClaim
{
public:
    UpdateClaim() = default;
    ~UpdateClaim();

    UpdateClaim(const UpdateClaim&) = delete;
    UpdateClaim& operator=(const UpdateClaim&) = delete;

    // The mutex's name for a device interface: the same for every spelling
    // of the path (paths name a device whatever their letters' case).
    static std::wstring nameFor(const std::wstring& interfacePath);

    // Never waits: busy when another thread or process holds it, or when
    // someone else's object that this user may not open has its name.
    HidClaim take(const std::wstring& interfacePath);
    // Same thread as take().
    void release();

private:
    std::mutex m_lock;
    HANDLE m_mutex = nullptr;
};
