#include "Platform/DeviceRule.h"

// Windows opens HID devices to every user: there is no rule to install.
juce::File Platform::getDeviceRuleFile()
{
    return {};
}
