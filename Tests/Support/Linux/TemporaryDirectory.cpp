/*
 * Lets mkdtemp replace the six X's after the prefix in place and create the directory; on failure
 * the File is empty.
 */
#include "TemporaryDirectory.h"

#include <cstdlib>
#include <string>

juce::File TemporaryDirectory::create(const char* prefix)
{
    const auto base = juce::File::getSpecialLocation(juce::File::tempDirectory);
    std::string path = base.getChildFile(prefix).getFullPathName().toStdString() + ".XXXXXX";
    if (::mkdtemp(path.data()) == nullptr)
        return {};
    return juce::File(juce::String::fromUTF8(path.c_str()));
}
