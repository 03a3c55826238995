#pragma once

#include "includes/includes.h"
#include "Platform/FontResolver.h"
#include "Fonts/InstalledFonts.h"

#include <map>
#include <mutex>

// Resolves the language table's Windows font names (Arial, Microsoft YaHei,
// Malgun Gothic, MS UI Gothic) to GDI fonts, which JUCE draws with on
// Windows.  A named font that is installed and has the glyphs of its
// languages' script is used as named, in the requested style.  Where it is
// missing (Windows installs some CJK fonts only with their language), or
// lacks the script, the font is the first installed one for the languages'
// script (ScriptFonts: Windows' own fonts for it first, then the other
// fonts that GDI lists for its character set) that has those glyphs: no
// text shows as boxes or nothing as long as any installed font covers the
// script.  Where none does, GDI's own choice for the name is used, so that
// Latin parts still show.
//
// Matches are made on first request and kept for the resolver's life.
class GdiFontResolver : public FontResolver
{
public:
    juce::Typeface::Ptr findTypeface(const juce::String& family, const juce::String& style,
                                     const juce::StringArray& languages) override;

    // The installed family that text in these languages is drawn with when
    // a font of this family is asked for.
    juce::String familyFor(const juce::String& family, const juce::StringArray& languages);

private:
    juce::String chooseFamily(const juce::String& family, const juce::StringArray& languages);

    std::mutex m_lock;
    InstalledFonts m_installed;
    std::map<juce::String, juce::String> m_familyByRequest;
    std::map<juce::String, juce::Typeface::Ptr> m_typefaceByFace; // by family and style
};
