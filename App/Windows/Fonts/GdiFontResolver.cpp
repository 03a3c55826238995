/*
 * Answers a font request in two remembered steps: familyFor settles which family to use, then
 * findTypeface creates the typeface for that family and style. The search itself is chooseFamily,
 * which tests candidates against InstalledFonts. The mutex covers both maps and the searches in
 * m_installed, so chooseFamily must be called with it held.
 */
#include "Fonts/GdiFontResolver.h"
#include "Fonts/ScriptFonts.h"

#include <algorithm>
#include <vector>

std::shared_ptr<FontResolver> FontResolver::createForPlatform()
{
    return std::make_shared<GdiFontResolver>();
}

// Windows' names: the FONT_WIN column.
FlgTable FontResolver::fontNameSection()
{
    return FLG_FONT_WIN;
}

namespace
{
// JUCE's placeholder names ("<Sans-Serif>") stand for the platform's
// default families.
bool isPlaceholder(const juce::String& family)
{
    return family.startsWithChar('<');
}

// The scripts of the languages, most important first, each once; Latin when
// no language is given.
std::vector<const ScriptFonts*> scriptsOf(const juce::StringArray& languages)
{
    std::vector<const ScriptFonts*> scripts;
    for (const auto& language : languages)
    {
        // Compared by address: languages for which forLanguage returns the same object count as
        // one script.
        const auto* script = &ScriptFonts::forLanguage(language);
        if (std::find(scripts.begin(), scripts.end(), script) == scripts.end())
            scripts.push_back(script);
    }
    if (scripts.empty())
        scripts.push_back(&ScriptFonts::latin());
    return scripts;
}
} // namespace

juce::Typeface::Ptr GdiFontResolver::findTypeface(const juce::String& family, const juce::String& style,
                                                  const juce::StringArray& languages)
{
    // familyFor takes m_lock itself and a std::mutex is not recursive, so this call must finish
    // before the lock below.
    const auto resolved = familyFor(family, languages);

    const std::lock_guard<std::mutex> lock(m_lock);
    // A null result is not taken as an answer: the next request for this face tries to create it
    // again.
    auto& typeface = m_typefaceByFace[resolved + "\n" + style];
    if (typeface == nullptr)
        typeface = juce::Typeface::createSystemTypefaceFor(juce::Font(resolved, style, 10.0f));
    return typeface;
}

juce::String GdiFontResolver::familyFor(const juce::String& family, const juce::StringArray& languages)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    const auto key = family + "\n" + languages.joinIntoString(",");
    auto known = m_familyByRequest.find(key);
    if (known == m_familyByRequest.end())
        known = m_familyByRequest.emplace(key, chooseFamily(family, languages)).first;
    return known->second;
}

juce::String GdiFontResolver::chooseFamily(const juce::String& family, const juce::StringArray& languages)
{
    const auto scripts = scriptsOf(languages);
    const auto& first = *scripts.front();

    // The order is the preference: the requested family, then the scripts' own families, then what
    // GDI lists for their character sets.
    juce::StringArray candidates;
    if (! isPlaceholder(family))
        candidates.add(family);
    for (const auto* script : scripts)
        for (const auto& candidate : script->families)
            candidates.addIfNotAlreadyThere(candidate, true);
    for (const auto* script : scripts)
        for (const auto& candidate : m_installed.familiesFor(script->charset))
            candidates.addIfNotAlreadyThere(candidate, true);

    // The first installed family for every language given; failing that,
    // for the most important one.
    juce::String allSamples;
    for (const auto* script : scripts)
        allSamples << script->samples;
    // With two scripts the first pass wants a family that has the samples of both, the second only
    // those of the first script. With one script both passes would be equal, so there is just one.
    juce::StringArray wanted { allSamples };
    if (scripts.size() > 1)
        wanted.add(first.samples);
    for (const auto& samples : wanted)
        for (const auto& candidate : candidates)
            if (m_installed.has(candidate) && m_installed.covers(candidate, samples))
                return candidate;

    // Nothing covers the script: GDI's choice for the name.
    return family;
}
