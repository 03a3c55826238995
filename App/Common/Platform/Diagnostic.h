#pragma once

#include "includes/includes.h"

namespace Platform
{
// Writes one line for whoever started the program or watches it, as support
// reads it to learn why an update failed: on Linux the standard error; on
// Windows the console the program was started from (or the standard error
// it was given), and the debugger's output.
void writeDiagnosticLine(const juce::String& line);
} // namespace Platform
