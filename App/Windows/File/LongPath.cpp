#include "File/LongPath.h"

#include <windows.h>

#include <vector>

namespace
{
bool isSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

bool isDriveAbsolute(const std::wstring& path)
{
    if (path.size() < 3)
        return false;
    const wchar_t drive = path[0];
    const bool isLetter = (drive >= L'A' && drive <= L'Z') || (drive >= L'a' && drive <= L'z');
    return isLetter && path[1] == L':' && isSeparator(path[2]);
}

// "\\server\share\…", not "\\?\…" nor "\\.\…".
bool isUnc(const std::wstring& path)
{
    return path.size() >= 3 && isSeparator(path[0]) && isSeparator(path[1]) && path[2] != L'?' && path[2] != L'.';
}

std::wstring normalised(const std::wstring& path)
{
    std::vector<wchar_t> full(path.size() + 1);
    for (;;)
    {
        const auto length = ::GetFullPathNameW(path.c_str(), (DWORD) full.size(), full.data(), nullptr);
        if (length == 0)
            return path;
        if (length < full.size())
            return std::wstring(full.data(), length);
        full.resize(length + 1);
    }
}
} // namespace

std::wstring LongPath::openable(const std::wstring& path)
{
    if (path.size() < MAX_PATH || !(isDriveAbsolute(path) || isUnc(path)))
        return path;
    const auto full = normalised(path);
    if (isDriveAbsolute(full))
        return L"\\\\?\\" + full;
    if (isUnc(full))
        return L"\\\\?\\UNC\\" + full.substr(2);
    return path;
}
