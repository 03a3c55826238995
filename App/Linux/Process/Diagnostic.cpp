/*
 * Writes one line as UTF-8 to standard error, adding the newline.
 */
#include "Platform/Diagnostic.h"

#include <cstdio>

void Platform::writeDiagnosticLine(const juce::String& line)
{
    std::fprintf(stderr, "%s\n", line.toRawUTF8());
}
