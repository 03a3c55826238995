/*
 * Finds the device rule file beside the executable, or gives an empty File.
 */
#include "Platform/DeviceRule.h"
#include "Platform/ExecutableFile.h"

juce::File Platform::getDeviceRuleFile()
{
    const auto executable = getExecutableFile();
    return executable != juce::File() ? executable.getSiblingFile("70-kvq-t5.rules") : juce::File();
}
