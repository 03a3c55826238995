#include "Formatted/Formatted.h"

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

    const juce::String text = juce::String::fromUTF8(buffer, -1);
    std::free(buffer);
    return text;
}
