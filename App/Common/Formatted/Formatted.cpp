/*
 * Formats in two passes: the first only measures the text, the second writes it into a buffer of
 * exactly that size.
 */
#include "Formatted/Formatted.h"
#include "OutsideText/OutsideText.h"

#include <cstdarg>
#include <cstdio>
#include <string_view>
#include <vector>

juce::String formatted(const char* format, ...)
{
    va_list values;
    va_start(values, format);
    va_list again;
    // The first pass uses up its argument list, so the second needs a copy.
    va_copy(again, values);
    const int length = std::vsnprintf(nullptr, 0, format, values);
    va_end(values);

    std::vector<char> buffer(length >= 0 ? (size_t) length + 1 : 0);
    const bool written = length >= 0 && std::vsnprintf(buffer.data(), buffer.size(), format, again) == length;
    va_end(again);
    if (! written)
        return {};

    // A value cut by a precision ("%.5s") may end inside a character.
    return OutsideText::toString(std::string_view(buffer.data(), (size_t) length));
}
