#pragma once

#include "includes/includes.h"

#include <windows.h>

#include <vector>

// What a language's texts need from a font on Windows: the GDI character set
// that lists the families made for its script, a few characters that only a
// font for the script has, and the families to try first when the font the
// language table names is missing, best first.  Windows' own fonts for the
// script come first (those of older versions and optional features too),
// then the open fonts that other systems install for it, each in the
// regional face of the language: a font for one CJK language draws the
// characters it shares with the others in its own region's forms.
struct ScriptFonts
{
    BYTE charset = DEFAULT_CHARSET;
    juce::String samples;
    std::vector<juce::String> families;

    // The script of a language table's locale code ("ru", "zh-Hant", "ko");
    // Latin for any other.
    static const ScriptFonts& forLanguage(const juce::String& localeCode);

    // The script of JUCE's default families (its placeholder names), and of
    // a font asked for without a language: Latin, in Windows' interface
    // fonts.
    static const ScriptFonts& latin();
};
