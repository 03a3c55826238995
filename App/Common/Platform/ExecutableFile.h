#pragma once

#include "includes/includes.h"
#include "Platform/FilePath.h"

namespace Platform
{
// The program's own executable file, as an absolute path in the system's
// own form, found through the dynamic loader; empty when it cannot be had.
// (Defined by the platform folder.)
FilePath getExecutablePath();

// The same as JUCE names it; an empty juce::File when it cannot be had.
juce::File getExecutableFile();
} // namespace Platform
