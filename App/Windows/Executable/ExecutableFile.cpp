#include "Platform/ExecutableFile.h"
#include "Process/WideText.h"

#include <windows.h>

#include <vector>

// The path of the program's own module as the loader opened it, however
// long (beyond MAX_PATH where long paths are enabled) and whatever letters
// its folders are named in.
juce::File Platform::getExecutableFile()
{
    std::vector<wchar_t> path(MAX_PATH);
    for (;;)
    {
        const auto length = ::GetModuleFileNameW(nullptr, path.data(), (DWORD) path.size());
        if (length == 0)
            return {};
        if (length < path.size())
            return juce::File(WideText::toString(path.data(), length));
        if (path.size() >= 32768) // the longest path Windows has
            return {};
        path.resize(path.size() * 2);
    }
}
