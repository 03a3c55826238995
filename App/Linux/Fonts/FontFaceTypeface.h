#pragma once

#include "includes/includes.h"
#include "Fonts/FontFileStream.h"
#include "Fonts/FreeTypeLibrary.h"

#include <memory>
#include <string>
#include <unordered_map>

struct FT_FaceRec_;

// A JUCE typeface for exactly one face of a font file, read through FreeType.
//
// JUCE's own Linux typefaces come either by family name from the fonts that
// JUCE scanned itself, which skips .ttc collections, or from a whole font
// file copied into memory, and then always from its first face.  Debian's CJK
// fonts are collections: one 20 MB file holds the Japanese, Korean,
// Simplified and Traditional Chinese faces, which draw the same character
// differently.  This typeface opens the one face that font matching chose,
// and FreeType reads the file only as glyphs are needed (FontFileStream).
//
// Metrics and outlines are those of JUCE's own FreeType typeface: sizes in
// units of (ascender - descender), unhinted outlines, the same kerning, and
// glyph numbers that are the characters themselves; a text measures and
// draws alike through either.  A character that the face lacks is taken from
// JUCE's fallback font (juce::Font::setFallbackFontName) when that has it;
// otherwise it is drawn as the face's missing-glyph box, so text never
// silently vanishes.
class FontFaceTypeface : public juce::Typeface
{
public:
    // Null when FreeType cannot read the face or the face has no outlines.
    // With embolden the outlines are thickened, for a bold style of a family
    // that has no bold face.  The path is taken as bytes: a file whose
    // name is not UTF-8 opens all the same.
    static Ptr open(std::shared_ptr<FreeTypeLibrary> library, const std::string& path,
                    int faceIndex, bool embolden);
    ~FontFaceTypeface() override;

    // The font file, its name made well-formed.
    const juce::File& getFile() const noexcept { return m_file; }
    int getFaceIndex() const noexcept { return m_faceIndex; }

    // Whether the face has a glyph of its own for the character, rather
    // than its missing-glyph box.
    bool hasGlyph(juce::juce_wchar character);

    float getAscent() const override { return m_ascent; }
    float getDescent() const override { return 1.0f - m_ascent; }
    float getHeightToPointsFactor() const override { return m_ascent; }
    float getStringWidth(const juce::String& text) override;
    void getGlyphPositions(const juce::String& text, juce::Array<int>& glyphs,
                           juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph(int glyphNumber, juce::Path& path) override;

private:
    struct Glyph
    {
        unsigned int index = 0; // FreeType's glyph index; 0: the face lacks the character
        float advance = 0.0f;   // in units of the font height
        juce::Path outline;     // ditto; y grows downwards from the baseline
    };

    FontFaceTypeface(std::shared_ptr<FreeTypeLibrary> library, std::unique_ptr<FontFileStream> stream,
                     FT_FaceRec_* face, const std::string& path, int faceIndex, bool embolden);

    // Both under the library's lock.
    const Glyph& glyphFor(juce::juce_wchar character);
    Glyph loadGlyph(juce::juce_wchar character) const;

    // The advance of one character followed by another, with kerning.
    float widthOf(juce::juce_wchar character, juce::juce_wchar next);
    // The fallback font's typeface, if it draws the character and this face does not.
    Ptr fallbackFor(juce::juce_wchar character);

    std::shared_ptr<FreeTypeLibrary> m_library;
    std::unique_ptr<FontFileStream> m_stream; // outlives m_face
    FT_FaceRec_* m_face;
    const juce::File m_file;
    const int m_faceIndex;
    const bool m_embolden;
    float m_unitsPerHeight;
    float m_ascent;
    std::unordered_map<juce::juce_wchar, Glyph> m_glyphs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FontFaceTypeface)
};
