#pragma once

#include "includes/includes.h"

#include <string>

// Text on its way between the program and the Windows API, whose strings are
// UTF-16 (and need not be well-formed: a lone surrogate is allowed).
namespace WideText
{
// UTF-16 from the system as a juce::String; a lone surrogate becomes U+FFFD.
juce::String toString(const wchar_t* text);
juce::String toString(const wchar_t* text, size_t length);
// A juce::String as UTF-16 for the system.
std::wstring fromString(const juce::String& text);
} // namespace WideText
