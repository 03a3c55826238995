/*
 * Turns a request for a family, style and languages into an open typeface. findTypeface() looks
 * the request up in one cache, asks match() for fontconfig's best file and face, and hands the
 * result to openFace(), whose second cache holds one typeface per face. Both caches keep null
 * results too, and findTypeface() holds the lock that guards them for the whole call.
 */
#include "Fonts/FontconfigResolver.h"
#include "Fonts/FontFaceTypeface.h"

#include <fontconfig/fontconfig.h>

std::shared_ptr<FontResolver> FontResolver::createForPlatform()
{
    return std::make_shared<FontconfigResolver>();
}

// The Mac's names: fontconfig knows stand-ins for them (Arial) or, for the
// others, ranks the installed faces by the language given with the name.
FlgTable FontResolver::fontNameSection()
{
    return FLG_FONT_MAC;
}

namespace
{
// JUCE's placeholder names stand for the platform's default families,
// which fontconfig calls by its generic names.
juce::String toFontconfigFamily(const juce::String& family)
{
    if (family == juce::Font::getDefaultSansSerifFontName())
        return "sans-serif";
    if (family == juce::Font::getDefaultSerifFontName())
        return "serif";
    if (family == juce::Font::getDefaultMonospacedFontName())
        return "monospace";
    return family;
}

bool isBold(const juce::String& style)
{
    return style.containsWholeWordIgnoreCase("Bold");
}

bool isItalic(const juce::String& style)
{
    return style.containsWholeWordIgnoreCase("Italic") || style.containsWholeWordIgnoreCase("Oblique");
}

const FcChar8* fc(const juce::String& text)
{
    // Points into the string's own bytes, so it is good only while `text` lives. A temporary lasts
    // to the end of the full expression, and FcPatternAddString has copied the string by then.
    return reinterpret_cast<const FcChar8*>(text.toRawUTF8());
}
} // namespace

FontconfigResolver::FontconfigResolver()
    : m_library(FreeTypeLibrary::create())
{
}

FontconfigResolver::FontconfigResolver(const juce::File& configFile)
    : m_config(FcConfigCreate()),
      m_library(FreeTypeLibrary::create())
{
    // A file that cannot be read leaves the configuration without fonts.
    if (m_config != nullptr && FcConfigParseAndLoad(m_config, fc(configFile.getFullPathName()), FcTrue))
        FcConfigBuildFonts(m_config);
}

FontconfigResolver::~FontconfigResolver()
{
    if (m_config != nullptr)
        FcConfigDestroy(m_config);
}

juce::String FontconfigResolver::toFontconfigLanguage(const juce::String& localeCode)
{
    // Normalised first, so that one prefix catches every spelling: "zh_Hant_HK" becomes
    // "zh-hant-hk" and then "zh-tw".
    const auto code = localeCode.replaceCharacter('_', '-').toLowerCase();
    if (code.startsWith("zh-hans"))
        return "zh-cn";
    if (code.startsWith("zh-hant"))
        return "zh-tw";
    return code;
}

bool FontconfigResolver::match(const juce::String& family, const juce::String& style,
                               const juce::StringArray& languages, Match& result) const
{
    auto* pattern = FcPatternCreate();
    if (pattern == nullptr)
        return false;

    // An empty family is left out, so that the languages, the style and fontconfig's own rules
    // choose the face.
    if (family.isNotEmpty())
        FcPatternAddString(pattern, FC_FAMILY, fc(toFontconfigFamily(family)));
    for (const auto& language : languages)
        FcPatternAddString(pattern, FC_LANG, fc(toFontconfigLanguage(language)));
    FcPatternAddInteger(pattern, FC_WEIGHT, isBold(style) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, isItalic(style) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);

    FcConfigSubstitute(m_config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);

    FcResult outcome = FcResultNoMatch;
    auto* font = FcFontMatch(m_config, pattern, &outcome);
    FcPatternDestroy(pattern);
    if (font == nullptr)
        return false;

    FcChar8* file = nullptr;
    int index = 0;
    FcBool embolden = FcFalse;
    const bool found = FcPatternGetString(font, FC_FILE, 0, &file) == FcResultMatch;
    if (found)
    {
        // `file` points into `font`, so the path is copied before the pattern is destroyed.
        result.path = reinterpret_cast<const char*>(file);
        // A font pattern without these values leaves face 0 and no emboldening.
        FcPatternGetInteger(font, FC_INDEX, 0, &index);
        FcPatternGetBool(font, FC_EMBOLDEN, 0, &embolden);
        result.faceIndex = index;
        result.embolden = embolden != FcFalse;
    }
    FcPatternDestroy(font);
    return found;
}

juce::Typeface::Ptr FontconfigResolver::openFace(const Match& match)
{
    // The caller must hold m_lock. Emboldening is part of the key, as in "/fonts/a.ttc#2+bold", so
    // the plain and the emboldened form of a face are separate typefaces.
    const auto key = match.path + "#" + std::to_string(match.faceIndex) + (match.embolden ? "+bold" : "");
    auto found = m_byFace.find(key);
    if (found == m_byFace.end())
        found = m_byFace.emplace(key, FontFaceTypeface::open(m_library, match.path, match.faceIndex,
                                                             match.embolden)).first;
    return found->second;
}

juce::Typeface::Ptr FontconfigResolver::findTypeface(const juce::String& family, const juce::String& style,
                                                     const juce::StringArray& languages)
{
    // Only what match() reads from the style goes into the key, so "Bold" and "Bold Condensed"
    // share one entry.
    const auto key = family + "\n" + (isBold(style) ? "b" : "") + (isItalic(style) ? "i" : "")
                   + "\n" + languages.joinIntoString(",");

    const std::lock_guard<std::mutex> lock(m_lock);
    auto found = m_byRequest.find(key);
    if (found != m_byRequest.end())
        return found->second;

    Match result;
    juce::Typeface::Ptr typeface = match(family, style, languages, result) ? openFace(result) : nullptr;
    // A failed match is stored as null, so the same request does not ask fontconfig again.
    m_byRequest.emplace(key, typeface);
    return typeface;
}
