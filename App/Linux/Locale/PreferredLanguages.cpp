#include "Platform/PreferredLanguages.h"
#include "Locale/LocaleEnvironment.h"
#include "OutsideText/OutsideText.h"

#include <cstdlib>

#include <unicode/uloc.h>

namespace Platform
{
namespace
{
// "de_DE.UTF-8@euro" -> "de_DE": the codeset and modifier say nothing about
// the language.
juce::String withoutCodesetAndModifier(const juce::String& posixLocale)
{
    return posixLocale.upToFirstOccurrenceOf("@", false, false).upToFirstOccurrenceOf(".", false, false);
}

bool namesNoLanguage(const juce::String& bareLocale)
{
    return bareLocale.isEmpty() || bareLocale == "C" || bareLocale == "POSIX";
}

bool isChinese(const juce::String& bareLocale)
{
    return bareLocale.upToFirstOccurrenceOf("_", false, false).equalsIgnoreCase("zh");
}

// POSIX names Chinese by region (zh_TW, zh_CN), the program by script.  ICU's
// likely subtags supply the script that the region implies (zh_TW ->
// zh_Hant_TW, zh -> zh_Hans_CN) and keep one that is already there.  Empty
// when ICU cannot tell.
juce::String withLikelyScript(const juce::String& bareLocale)
{
    UErrorCode status = U_ZERO_ERROR;
    char maximised[ULOC_FULLNAME_CAPACITY];
    uloc_addLikelySubtags(bareLocale.toRawUTF8(), maximised, (int32_t) sizeof maximised, &status);
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING)
        return {};

    char tag[ULOC_FULLNAME_CAPACITY];
    uloc_toLanguageTag(maximised, tag, (int32_t) sizeof tag, false, &status);
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING)
        return {};
    return OutsideText::toString(tag);
}

juce::String messagesLocale(const LocaleEnvironment& environment)
{
    for (const auto* value : { &environment.m_lcAll, &environment.m_lcMessages, &environment.m_lang })
        if (value->isNotEmpty())
            return *value;
    return {};
}

void addIdentifier(juce::StringArray& identifiers, const juce::String& posixLocale)
{
    const auto identifier = localeIdentifierFrom(posixLocale);
    if (identifier.isNotEmpty())
        identifiers.add(identifier);
}
} // namespace

juce::String localeIdentifierFrom(const juce::String& posixLocale)
{
    const auto bareLocale = withoutCodesetAndModifier(posixLocale.trim()).replaceCharacter('-', '_');
    if (namesNoLanguage(bareLocale))
        return {};
    if (isChinese(bareLocale))
    {
        const auto identifier = withLikelyScript(bareLocale);
        if (identifier.isNotEmpty())
            return identifier;
    }
    return bareLocale.replaceCharacter('_', '-');
}

juce::StringArray preferredLanguagesFrom(const LocaleEnvironment& environment)
{
    juce::StringArray identifiers;
    const auto locale = messagesLocale(environment);
    if (localeIdentifierFrom(locale).isEmpty())
        return identifiers;

    for (const auto& entry : juce::StringArray::fromTokens(environment.m_language, ":", {}))
        addIdentifier(identifiers, entry);
    addIdentifier(identifiers, locale);
    return identifiers;
}

// Read with getenv, not juce::SystemStats::getEnvironmentVariable, which
// decodes the value without checking it.
LocaleEnvironment LocaleEnvironment::fromProcess()
{
    const auto variable = [](const char* name) { return OutsideText::toString(std::getenv(name)); };
    return { variable("LANGUAGE"), variable("LC_ALL"), variable("LC_MESSAGES"), variable("LANG") };
}

juce::StringArray getPreferredLanguages()
{
    return preferredLanguagesFrom(LocaleEnvironment::fromProcess());
}
} // namespace Platform
