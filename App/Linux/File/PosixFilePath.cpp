#include "Platform/FilePath.h"
#include "OutsideText/OutsideText.h"

FilePath::FilePath(const juce::File& file) : m_native(file.getFullPathName().toStdString())
{
}

FilePath FilePath::sibling(const juce::String& name) const
{
    const auto slash = m_native.rfind('/');
    if (slash == Native::npos)
        return {};
    return FilePath(m_native.substr(0, slash + 1) + name.toStdString());
}

// Bytes that are not UTF-8 would be misread by JUCE: they become U+FFFD.
juce::File FilePath::toFile() const
{
    if (m_native.empty() || m_native[0] != '/')
        return {};
    return juce::File(OutsideText::toString(m_native));
}
