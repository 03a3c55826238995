#pragma once

#include "includes/includes.h"

namespace Platform
{
// The POSIX environment variables that name the user's languages.
struct LocaleEnvironment
{
    juce::String m_language;   // LANGUAGE: a colon-separated list (GNU gettext)
    juce::String m_lcAll;      // LC_ALL
    juce::String m_lcMessages; // LC_MESSAGES
    juce::String m_lang;       // LANG

    // The values of this process's environment.
    static LocaleEnvironment fromProcess();
};

// The preferred languages that `environment` names, as getPreferredLanguages
// returns them.  The messages locale is the first non-empty of LC_ALL,
// LC_MESSAGES and LANG.  As gettext does, LANGUAGE counts only when that
// locale is set and not "C" or "POSIX"; its entries come first, then the
// messages locale itself as the last choice.  "C" and "POSIX" name no
// language and empty entries are skipped.
juce::StringArray preferredLanguagesFrom(const LocaleEnvironment& environment);

// One POSIX locale name as a locale identifier: "de_DE.UTF-8@euro" gives
// "de-DE", "zh_TW" gives "zh-Hant-TW", "zh" gives "zh-Hans-CN".  Empty for
// "C", "POSIX" and an empty name.
juce::String localeIdentifierFrom(const juce::String& posixLocale);
} // namespace Platform
