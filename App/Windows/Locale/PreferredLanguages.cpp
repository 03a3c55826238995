/*
 * Asks Windows for the user's UI languages and turns each name into a locale identifier in which
 * Chinese carries its script. getPreferredLanguages fetches the names as one multi-string,
 * preferredLanguagesFrom walks it in order, and localeIdentifierFromWindows maps one name at a
 * time. A failed system call gives an empty list.
 */
#include "Platform/PreferredLanguages.h"
#include "Locale/WindowsLanguages.h"
#include "Process/WideText.h"

#include <windows.h>

#include <vector>

namespace Platform
{
juce::String localeIdentifierFromWindows(const juce::String& languageName)
{
    const auto name = languageName.trim().replaceCharacter('_', '-');
    auto subtags = juce::StringArray::fromTokens(name, "-", {});
    subtags.removeEmptyStrings();
    if (subtags.isEmpty() || !subtags[0].equalsIgnoreCase("zh"))
        return subtags.joinIntoString("-");

    // A StringArray gives an empty string for an index past its end, so a bare "zh" matches none
    // of the names below and ends as zh-Hans.
    const auto second = subtags[1];
    if (second.equalsIgnoreCase("Hans") || second.equalsIgnoreCase("Hant"))
        return subtags.joinIntoString("-");
    // The names of the two scripts before Windows Vista.
    if (second.equalsIgnoreCase("CHS") || second.equalsIgnoreCase("CHT"))
    {
        subtags.set(1, second.equalsIgnoreCase("CHT") ? "Hant" : "Hans");
        return subtags.joinIntoString("-");
    }

    const bool traditional = second.equalsIgnoreCase("TW") || second.equalsIgnoreCase("HK")
                          || second.equalsIgnoreCase("MO");
    // The script goes before the region, which is kept: zh_TW becomes zh-Hant-TW, and zh-SG
    // becomes zh-Hans-SG.
    subtags.insert(1, traditional ? "Hant" : "Hans");
    return subtags.joinIntoString("-");
}

juce::StringArray preferredLanguagesFrom(const wchar_t* multiString)
{
    juce::StringArray identifiers;
    for (const wchar_t* name = multiString; name != nullptr && *name != 0; name += std::wcslen(name) + 1)
    {
        const auto identifier = localeIdentifierFromWindows(WideText::toString(name));
        if (identifier.isNotEmpty())
            identifiers.add(identifier);
    }
    return identifiers;
}

// The languages the user chose for Windows' own texts, most preferred first
// (Settings, Time & language), falling back as Windows does.
juce::StringArray getPreferredLanguages()
{
    ULONG count = 0;
    ULONG length = 0;
    // Without a buffer the call only reports the length needed, in characters.
    if (!::GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &length) || length == 0)
        return {};
    // The two spare zeros end the list for the walk in preferredLanguagesFrom, whatever the call
    // writes within length.
    std::vector<wchar_t> names(length + 2, 0);
    if (!::GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, names.data(), &length))
        return {};
    return preferredLanguagesFrom(names.data());
}
} // namespace Platform
