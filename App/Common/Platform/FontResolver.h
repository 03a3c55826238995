#pragma once

#include "includes/includes.h"
#include "Loader/FlgTable.h"

#include <memory>

// Finds the typeface that the platform's own font matching gives for a
// family name.  The program names its fonts the way a Mac does ("Arial",
// "Heiti SC", "Hiragino Maru Gothic Pro W4"); other platforms have other
// fonts, and only their font matching knows which installed face stands in
// for a name, and which face covers a language's script.
class FontResolver
{
public:
    virtual ~FontResolver() = default;

    // The typeface for exactly the face that the platform chooses for the
    // family, the style (a JUCE style name: "Regular", "Bold", "Italic",
    // "Bold Italic", or a face's own style name) and the languages that
    // will be written in it (locale codes such as "ko" or "zh-Hant", most
    // important first; they pick the right face where a name alone does not).
    // The family may be one of JUCE's placeholder names such as
    // juce::Font::getDefaultSansSerifFontName(), which stand for the
    // platform's default families.  Null when the platform has no face at
    // all, so that the caller can fall back to JUCE's own font handling.
    // Lookups are cached: asking again for the same request is cheap and
    // gives the same typeface object.
    virtual juce::Typeface::Ptr findTypeface(const juce::String& family,
                                             const juce::String& style,
                                             const juce::StringArray& languages) = 0;

    // The resolver of the platform the program runs on.
    static std::shared_ptr<FontResolver> createForPlatform();

    // The section of the language table (language.txt) whose font names
    // that resolver is given: FLG_FONT_WIN or FLG_FONT_MAC.
    static FlgTable fontNameSection();
};
