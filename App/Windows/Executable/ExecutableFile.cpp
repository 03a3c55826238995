#include "Platform/ExecutableFile.h"

#include <windows.h>

#include <vector>

// The path of the program's own module as the loader opened it, however
// long (Windows allows 32767 characters) and whatever its folders are named
// in, in UTF-16 as it came: a folder's name may hold a surrogate that is not
// half of a pair, which no juce::String can.
FilePath Platform::getExecutablePath()
{
    std::vector<wchar_t> path(MAX_PATH);
    for (;;)
    {
        const auto length = ::GetModuleFileNameW(nullptr, path.data(), (DWORD) path.size());
        if (length == 0)
            return {};
        if (length < path.size())
            return FilePath(std::wstring(path.data(), length));
        if (path.size() >= 32768)
            return {};
        path.resize(path.size() * 2);
    }
}
