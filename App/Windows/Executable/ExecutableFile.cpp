#include "Platform/ExecutableFile.h"
#include "Executable/ModulePath.h"
#include "Process/WideText.h"

#include <windows.h>

#include <vector>

juce::File Platform::fileFromModulePath(const std::wstring& path)
{
    // The folder beside which the update file lies may be longer than the
    // classic limit that file functions keep to without the prefix.
    const auto prefixed = [&]() -> std::wstring {
        if (path.size() < MAX_PATH || path.rfind(L"\\\\?\\", 0) == 0)
            return path;
        if (path.rfind(L"\\\\", 0) == 0)
            return L"\\\\?\\UNC\\" + path.substr(2);
        return L"\\\\?\\" + path;
    }();
    return juce::File(WideText::toString(prefixed.c_str()));
}

// The path of the program's own module as the loader opened it, however
// long (Windows allows 32767 characters) and whatever letters its folders
// are named in.
juce::File Platform::getExecutableFile()
{
    std::vector<wchar_t> path(MAX_PATH);
    for (;;)
    {
        const auto length = ::GetModuleFileNameW(nullptr, path.data(), (DWORD) path.size());
        if (length == 0)
            return {};
        if (length < path.size())
            return fileFromModulePath(std::wstring(path.data(), length));
        if (path.size() >= 32768)
            return {};
        path.resize(path.size() * 2);
    }
}
