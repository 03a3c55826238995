#pragma once

#include "includes/includes.h"

// Formats a printf format (UTF-8) and its values into a juce::String,
// decoding the result as UTF-8.  Every composed text of the screens goes
// through it; its formats are the program's own compiled-in texts.  Returns
// an empty string if the text cannot be formatted.
juce::String formatted(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
