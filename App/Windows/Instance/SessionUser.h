#pragma once

#include "includes/includes.h"

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The user this process runs as, in the login session it runs in: whose
// instance a launch claims, and the only user that the instance's objects
// let in.
class SessionUser
{
public:
    // This process's user and session; nothing when its token cannot be read.
    static std::optional<SessionUser> ofThisProcess();

    // The user's SID in its text form ("S-1-5-21-…"), as names carry it.
    const std::wstring& sidText() const { return m_sidText; }
    DWORD sessionId() const { return m_sessionId; }

    // For an object this process creates: the user is its owner (also when
    // the process runs elevated, whose objects the Administrators group
    // would otherwise own), and only the user may open it, whatever the
    // folder of objects would pass on.
    SECURITY_ATTRIBUTES* onlyThisUser() { return &m_onlyThisUser; }

    // Whether the user owns the kernel object (a mutex, a pipe).  Nobody
    // but its creator makes a user an object's owner, unless they hold the
    // privileges to take or restore any object.  The handle needs
    // READ_CONTROL.
    bool owns(HANDLE object) const;

private:
    SessionUser() = default;

    std::vector<BYTE> m_sid;
    std::wstring m_sidText;
    DWORD m_sessionId = 0;
    std::shared_ptr<void> m_descriptor; // LocalAlloc'ed by the SDDL conversion
    SECURITY_ATTRIBUTES m_onlyThisUser {};
};
