#pragma once

#include "includes/includes.h"

// The typeface of fonts named juce::Font::getDefaultSansSerifFontName(): it
// draws with the typeface of the current fallback font name, following every
// change of that name, and with the platform's default sans-serif while the
// name is empty.
//
// A stand-in object is needed because JUCE keeps the typeface it found
// first for its default font and gives it to every later plain font of the
// default family (juce::Font(height)), and caches typefaces by family name,
// so a typeface chosen once would never see the fallback name change.  The
// current typeface is looked up through the default look-and-feel, a
// TypefaceLookAndFeel, each time the name has changed (with none installed,
// the stand-in draws nothing).
//
// JUCE's renderer also caches drawn glyphs by font and glyph number, and to
// it every default font of a size is the same font whatever typeface stands
// behind it: the Japanese form of a character would be drawn from a cached
// Chinese one.  So the glyph numbers given out carry, above the character,
// which of the typefaces stood behind (numbered for the whole process, up to
// 1023 of them; beyond that the first number is reused), and outlines are
// always taken from that one.
//
// What this cannot change: Graphics::drawText and drawFittedText keep whole
// layouts cached by font and text, so an equal text drawn again in a default
// font of the same size under another fallback name keeps the typeface of
// its first layout.  The language menu draws each name under its own
// language's font only, where that never shows.
class FallbackFontTypeface : public juce::Typeface
{
public:
    explicit FallbackFontTypeface(const juce::String& style);

    // The typeface that text in this one is drawn with right now.  (This
    // typeface's own name stays the placeholder name.)
    juce::Typeface::Ptr getCurrentTypeface() const;

    float getAscent() const override;
    float getDescent() const override;
    float getHeightToPointsFactor() const override;
    float getStringWidth(const juce::String& text) override;
    void getGlyphPositions(const juce::String& text, juce::Array<int>& glyphs,
                           juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph(int glyphNumber, juce::Path& path) override;
    juce::EdgeTable* getEdgeTableForGlyph(int glyphNumber, const juce::AffineTransform& transform,
                                          float fontHeight) override;

private:
    static juce::Typeface::Ptr lookUp(const juce::String& family, const juce::String& style);

    // The current typeface and its number among those that stood behind.
    int currentSlot() const;
    // The typeface that gave out a glyph number, and its own number for it.
    juce::Typeface::Ptr typefaceOfGlyph(int& glyphNumber) const;

    juce::CriticalSection m_lock;
    mutable juce::String m_family; // the fallback name that m_typeface was found for
    mutable juce::Typeface::Ptr m_typeface;
    mutable int m_slot = -1;       // m_typeface's number

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FallbackFontTypeface)
};
