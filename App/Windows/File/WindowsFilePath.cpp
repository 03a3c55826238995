#include "Platform/FilePath.h"
#include "File/LongPath.h"
#include "Process/WideText.h"

FilePath::FilePath(const juce::File& file) : m_native(WideText::fromString(file.getFullPathName()))
{
}

FilePath FilePath::sibling(const juce::String& name) const
{
    const auto separator = m_native.find_last_of(L"\\/");
    if (separator == Native::npos)
        return {};
    return FilePath(m_native.substr(0, separator + 1) + WideText::fromString(name));
}

// JUCE's file functions open a long path only with the prefix.
juce::File FilePath::toFile() const
{
    if (m_native.empty())
        return {};
    return juce::File(WideText::toString(LongPath::openable(m_native).c_str()));
}
