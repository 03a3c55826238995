#pragma once

#include "includes/includes.h"

#include <windows.h>

#include <map>

// The outline fonts that GDI has, as JUCE draws them: by name, with the
// glyphs of each font's own character map.  (GDI also draws characters that
// a font lacks from linked fonts, but only in its own text output; JUCE
// takes each glyph's outline from the font itself, where a missing one is
// nothing.)  Raster fonts have no outlines and count as missing.
// One thread at a time.
class InstalledFonts
{
public:
    InstalledFonts();
    ~InstalledFonts();

    // Whether an outline font of this family is installed.  Names that GDI
    // merely maps to another font (FontSubstitutes, a missing name) are not.
    bool has(const juce::String& family);
    // Whether the family's regular face has a glyph for each character.
    bool covers(const juce::String& family, const juce::String& characters);
    // The outline families that support a character set, in GDI's order;
    // no vertical ("@") families.
    const juce::StringArray& familiesFor(BYTE charset);

    InstalledFonts(const InstalledFonts&) = delete;
    InstalledFonts& operator=(const InstalledFonts&) = delete;

private:
    HDC m_dc;
    std::map<BYTE, juce::StringArray> m_familiesByCharset;
};
