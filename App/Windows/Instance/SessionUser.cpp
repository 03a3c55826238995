/*
 * Builds the user's identity in one pass: the SID from the process token, its text form, the
 * session, then a security descriptor made from that text. A failure at any step gives nothing, so
 * a caller never gets a half-filled user. The same SID later decides in owns() whether an existing
 * object belongs to the user.
 */
#include "Instance/SessionUser.h"
#include "Process/UniqueHandle.h"

#include <aclapi.h>
#include <sddl.h>

namespace
{
// The user's SID out of the process's token.
std::vector<BYTE> userSidOf(HANDLE token)
{
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    // The first call only reports the size needed, since a SID's length varies; size stays 0 if
    // even that fails.
    std::vector<BYTE> buffer(size);
    if (size == 0 || !::GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        return {};
    const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    const auto* first = static_cast<const BYTE*>(sid);
    // The SID lies inside buffer, so its bytes are copied out before buffer goes.
    return { first, first + ::GetLengthSid(sid) };
}

std::wstring textOf(PSID sid)
{
    LPWSTR text = nullptr;
    if (!::ConvertSidToStringSidW(sid, &text))
        return {};
    std::wstring result(text);
    ::LocalFree(text);
    return result;
}
} // namespace

std::optional<SessionUser> SessionUser::ofThisProcess()
{
    HANDLE rawToken = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &rawToken))
        return std::nullopt;
    const UniqueHandle token(rawToken);

    SessionUser user;
    user.m_sid = userSidOf(token.get());
    if (user.m_sid.empty())
        return std::nullopt;
    user.m_sidText = textOf(user.m_sid.data());
    if (user.m_sidText.empty() || !::ProcessIdToSessionId(::GetCurrentProcessId(), &user.m_sessionId))
        return std::nullopt;

    // Owner the user; a protected DACL (nothing inherited) that allows the
    // user everything and nobody else anything.
    const auto sddl = L"O:" + user.m_sidText + L"D:P(A;;GA;;;" + user.m_sidText + L")";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return std::nullopt;
    // Copies of this user share the descriptor, so the raw pointer in their m_onlyThisUser stays
    // valid until the last one goes.
    user.m_descriptor = std::shared_ptr<void>(descriptor, ::LocalFree);
    user.m_onlyThisUser = { sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE };
    return user;
}

bool SessionUser::owns(HANDLE object) const
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                          &descriptor)
        != ERROR_SUCCESS)
        return false;
    // owner points into descriptor, so compare before freeing it.
    const bool same = owner != nullptr && ::EqualSid(owner, const_cast<BYTE*>(m_sid.data()));
    ::LocalFree(descriptor);
    return same;
}
