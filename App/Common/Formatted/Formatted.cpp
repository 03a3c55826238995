#include "Formatted/Formatted.h"
#include "OutsideText/OutsideText.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

juce::String formatted(const char* format, ...)
{
    va_list values;
    va_start(values, format);
    char* buffer = nullptr;
    const int length = vasprintf(&buffer, format, values);
    va_end(values);

    if (length < 0 || buffer == nullptr)
        return {};

    // A value cut by a precision ("%.5s") may end inside a character.
    const juce::String text = OutsideText::toString(buffer);
    std::free(buffer);
    return text;
}
