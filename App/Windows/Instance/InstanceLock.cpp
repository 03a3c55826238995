#include "Instance/InstanceLock.h"

namespace
{
InstanceLock::Opening anotherUsersName()
{
    return { nullptr, "another user holds the name of this user's instance", true };
}
} // namespace

InstanceLock::Opening InstanceLock::open(const std::wstring& name, SessionUser& user)
{
    const HANDLE mutex = ::CreateMutexW(user.onlyThisUser(), FALSE, name.c_str());
    if (mutex == nullptr)
    {
        // The user may open any mutex of theirs: one they may not open is
        // someone else's; ERROR_INVALID_HANDLE names another kind of object.
        const auto error = ::GetLastError();
        if (error == ERROR_ACCESS_DENIED || error == ERROR_INVALID_HANDLE)
            return anotherUsersName();
        return { nullptr, "the system refused the mutex of this user's instance" };
    }
    // One that was there before is checked: another user may have made it
    // open to all.
    if (::GetLastError() == ERROR_ALREADY_EXISTS && !user.owns(mutex))
    {
        ::CloseHandle(mutex);
        return anotherUsersName();
    }
    return { std::unique_ptr<InstanceLock>(new InstanceLock(mutex)), nullptr };
}

InstanceLock::InstanceLock(HANDLE mutex)
    : m_mutex(mutex), m_tried(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_held(::CreateEventW(nullptr, TRUE, FALSE, nullptr)), m_release(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_keeper([this] { hold(); })
{
    ::WaitForSingleObject(m_tried, INFINITE);
}

InstanceLock::~InstanceLock()
{
    ::SetEvent(m_release);
    m_keeper.join();
    ::CloseHandle(m_release);
    ::CloseHandle(m_held);
    ::CloseHandle(m_tried);
    ::CloseHandle(m_mutex);
}

bool InstanceLock::waitUntilHeld(DWORD timeoutMs) const
{
    return ::WaitForSingleObject(m_held, timeoutMs) == WAIT_OBJECT_0;
}

// The keeper: takes the mutex if it is free, else waits for it until the
// lock is deleted (an abandoned one counts as taken: its holder has ended),
// and releases it then.
void InstanceLock::hold()
{
    const auto taken = [](DWORD woken) { return woken == WAIT_OBJECT_0 || woken == WAIT_ABANDONED_0; };
    bool held = taken(::WaitForSingleObject(m_mutex, 0));
    if (held)
        ::SetEvent(m_held);
    ::SetEvent(m_tried);
    if (!held)
    {
        const HANDLE waits[] = { m_mutex, m_release };
        held = taken(::WaitForMultipleObjects(2, waits, FALSE, INFINITE));
        if (!held)
            return;
        ::SetEvent(m_held);
    }
    ::WaitForSingleObject(m_release, INFINITE);
    ::ReleaseMutex(m_mutex);
}
