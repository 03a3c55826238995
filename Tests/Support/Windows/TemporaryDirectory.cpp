#include "TemporaryDirectory.h"

#include <windows.h>

#include <string>

// CreateDirectoryW fails on a name that exists: a name is taken only by the
// call that creates it.
juce::File TemporaryDirectory::create(const char* prefix)
{
    const auto base = juce::File::getSpecialLocation(juce::File::tempDirectory);
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto candidate = base.getChildFile(juce::String(prefix) + "." + juce::Uuid().toString().substring(0, 12));
        if (::CreateDirectoryW(candidate.getFullPathName().toWideCharPointer(), nullptr))
            return candidate;
        if (::GetLastError() != ERROR_ALREADY_EXISTS)
            return {};
    }
    return {};
}
