#include "Process/WideText.h"
#include "OutsideText/OutsideText.h"

juce::String WideText::toString(const wchar_t* text)
{
    return OutsideText::toString(text);
}

juce::String WideText::toString(const wchar_t* text, size_t length)
{
    return OutsideText::toString(std::wstring(text, length).c_str());
}

std::wstring WideText::fromString(const juce::String& text)
{
    // A juce::String holds well-formed UTF-8, whose UTF-16 is well-formed too.
    return text.toWideCharPointer();
}
