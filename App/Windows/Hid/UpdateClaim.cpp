#include "Hid/UpdateClaim.h"

#include <sddl.h>

#include <cstdio>

namespace
{
// Wait and release for the system, administrators and every authenticated
// user; the owner-rights entry takes from the creator the right to change
// the list that it would otherwise have implicitly.
constexpr const wchar_t* claimAccessList = L"D:P(A;;0x00100001;;;SY)(A;;0x00100001;;;BA)(A;;0x00100001;;;AU)"
                                           L"(A;;0x00100001;;;OW)";
constexpr DWORD claimRights = SYNCHRONIZE | MUTEX_MODIFY_STATE;

// FNV-1a over the path's UTF-16 code units, upper-cased: a name of fixed
// length, whatever the path's.
uint64_t pathHash(const std::wstring& path)
{
    std::wstring upper(path);
    if (!upper.empty())
        ::CharUpperBuffW(upper.data(), (DWORD) upper.size());
    uint64_t hash = 14695981039346656037ull;
    for (const wchar_t unit : upper)
    {
        hash ^= (uint16_t) unit;
        hash *= 1099511628211ull;
    }
    return hash;
}
} // namespace

UpdateClaim::~UpdateClaim()
{
    release();
}

std::wstring UpdateClaim::nameFor(const std::wstring& interfacePath)
{
    wchar_t hex[17];
    std::swprintf(hex, 17, L"%016llx", (unsigned long long) pathHash(interfacePath));
    return L"Global\\KVQ-T5.update." + std::wstring(hex);
}

HidClaim UpdateClaim::take(const std::wstring& interfacePath)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    if (m_mutex != nullptr)
        return HidClaim::busy;

    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(claimAccessList, SDDL_REVISION_1, &descriptor,
                                                                nullptr))
        return HidClaim::failed;
    SECURITY_ATTRIBUTES attributes { sizeof(attributes), descriptor, FALSE };
    const HANDLE mutex = ::CreateMutexExW(&attributes, nameFor(interfacePath).c_str(), 0, claimRights);
    const DWORD error = ::GetLastError();
    ::LocalFree(descriptor);
    if (mutex == nullptr)
        // Someone else's object under the name, closed to this user or of
        // another kind: it cannot be told apart from a held claim.
        return error == ERROR_ACCESS_DENIED || error == ERROR_INVALID_HANDLE ? HidClaim::busy : HidClaim::failed;

    const DWORD woken = ::WaitForSingleObject(mutex, 0);
    if (woken == WAIT_OBJECT_0 || woken == WAIT_ABANDONED)
    {
        m_mutex = mutex;
        return HidClaim::taken;
    }
    ::CloseHandle(mutex);
    return woken == WAIT_TIMEOUT ? HidClaim::busy : HidClaim::failed;
}

void UpdateClaim::release()
{
    const std::lock_guard<std::mutex> lock(m_lock);
    if (m_mutex == nullptr)
        return;
    // From another thread this fails, and closing the handle leaves the
    // mutex abandoned when its holder ends: free for the next taker either way.
    ::ReleaseMutex(m_mutex);
    ::CloseHandle(m_mutex);
    m_mutex = nullptr;
}
