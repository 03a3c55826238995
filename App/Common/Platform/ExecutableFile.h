#pragma once

#include "includes/includes.h"

namespace Platform
{
// The program's own executable file, as an absolute path, found through the
// dynamic loader; an empty juce::File when it cannot be had.
juce::File getExecutableFile();
} // namespace Platform
