#pragma once

#include "includes/includes.h"

namespace Platform
{
// One of Windows' language names ("fr-FR", "zh-TW", "zh-Hant-HK") as the
// locale identifier that getPreferredLanguages gives: Windows names Chinese
// mostly by region, the program by script.  zh-CN and zh-SG are written in
// Simplified characters, zh-TW, zh-HK and zh-MO in Traditional ones; a bare
// "zh" is Simplified, as most of its speakers write it.  A script that is
// already there is kept; the older names zh-CHS and zh-CHT become zh-Hans
// and zh-Hant.
juce::String localeIdentifierFromWindows(const juce::String& languageName);

// The user's preferred UI languages as Windows lists them in a multi-string
// (names separated by a zero, ended by two), mapped as above.
juce::StringArray preferredLanguagesFrom(const wchar_t* multiString);
} // namespace Platform
