#pragma once

#include "includes/includes.h"

namespace Platform
{
// The file that grants users access to the controller (a udev rule on
// Linux), as it comes with the program: beside the executable.  An empty
// juce::File when the executable's path is unknown.
juce::File getDeviceRuleFile();
} // namespace Platform
