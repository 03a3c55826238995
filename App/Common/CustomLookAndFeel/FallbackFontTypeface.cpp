#include "CustomLookAndFeel/FallbackFontTypeface.h"
#include "CustomLookAndFeel/TypefaceLookAndFeel.h"

namespace
{
// Glyph numbers of the typefaces behind are characters, below 2^21; the
// bits above say which typeface gave them out.
constexpr int characterBits = 21;
constexpr int characterMask = (1 << characterBits) - 1;
constexpr size_t maxSlots = 1023;

// Set while a stand-in draws through its current typeface.  A typeface that
// lacks a glyph asks JUCE's fallback typeface for it, and with an empty
// fallback name that is a stand-in again, leading back to the same typeface:
// JUCE's own typefaces stop such a loop by noticing that the fallback is
// themselves, which a stand-in hides.  So a stand-in asked again from within
// has nothing to give, as a typeface that is its own fallback has not.
thread_local bool drawingThroughStandIn = false;
} // namespace

FallbackFontTypeface::FallbackFontTypeface(const juce::String& style)
    : juce::Typeface(juce::Font::getDefaultSansSerifFontName(), style)
{
}

juce::Typeface::Ptr FallbackFontTypeface::lookUp(const juce::String& family, const juce::String& style)
{
    if (auto* lookAndFeel = dynamic_cast<TypefaceLookAndFeel*>(&juce::LookAndFeel::getDefaultLookAndFeel()))
        return lookAndFeel->findTypeface(family, style);

    // Installed no longer: nothing to draw with (JUCE's own lookup would
    // build its list of font files, see TypefaceLookAndFeel).
    return TypefaceLookAndFeel::createEmptyTypeface(family, style);
}

int FallbackFontTypeface::currentSlot() const
{
    // An empty name, or a placeholder that would lead back here, means the
    // platform's default sans-serif.
    auto family = juce::Font::getFallbackFontName();
    if (family.isEmpty() || family.startsWithChar('<'))
        family = juce::Font::getDefaultSansSerifFontName();

    const juce::ScopedLock lock(m_lock);
    if (m_slot < 0 || family != m_family)
    {
        const auto typeface = lookUp(family, getStyle());
        auto known = std::find(m_typefaces.begin(), m_typefaces.end(), typeface);
        if (known == m_typefaces.end() && m_typefaces.size() < maxSlots)
            known = m_typefaces.insert(m_typefaces.end(), typeface);
        if (known == m_typefaces.end())
        {
            known = m_typefaces.begin();
            *known = typeface;
        }
        m_slot = (int) (known - m_typefaces.begin());
        m_family = family;
    }
    return m_slot;
}

juce::Typeface::Ptr FallbackFontTypeface::getCurrentTypeface() const
{
    const auto slot = currentSlot();
    const juce::ScopedLock lock(m_lock);
    return m_typefaces[(size_t) slot];
}

juce::Typeface::Ptr FallbackFontTypeface::typefaceOfGlyph(int& glyphNumber) const
{
    const auto slot = (size_t) (glyphNumber >> characterBits);
    glyphNumber &= characterMask;
    {
        const juce::ScopedLock lock(m_lock);
        if (slot < m_typefaces.size())
            return m_typefaces[slot];
    }
    return getCurrentTypeface();
}

float FallbackFontTypeface::getAscent() const
{
    return getCurrentTypeface()->getAscent();
}

float FallbackFontTypeface::getDescent() const
{
    return getCurrentTypeface()->getDescent();
}

float FallbackFontTypeface::getHeightToPointsFactor() const
{
    return getCurrentTypeface()->getHeightToPointsFactor();
}

float FallbackFontTypeface::getStringWidth(const juce::String& text)
{
    if (drawingThroughStandIn)
        return 0.0f;
    const juce::ScopedValueSetter<bool> inside(drawingThroughStandIn, true);
    return getCurrentTypeface()->getStringWidth(text);
}

void FallbackFontTypeface::getGlyphPositions(const juce::String& text, juce::Array<int>& glyphs,
                                             juce::Array<float>& xOffsets)
{
    if (drawingThroughStandIn)
        return;
    const juce::ScopedValueSetter<bool> inside(drawingThroughStandIn, true);

    const auto slot = currentSlot();
    const auto first = glyphs.size();
    getCurrentTypeface()->getGlyphPositions(text, glyphs, xOffsets);
    for (int i = first; i < glyphs.size(); ++i)
        if (glyphs.getReference(i) >= 0 && glyphs.getReference(i) <= characterMask)
            glyphs.getReference(i) |= slot << characterBits;
}

bool FallbackFontTypeface::getOutlineForGlyph(int glyphNumber, juce::Path& path)
{
    if (drawingThroughStandIn)
        return false;
    const juce::ScopedValueSetter<bool> inside(drawingThroughStandIn, true);
    const auto typeface = typefaceOfGlyph(glyphNumber);
    return typeface->getOutlineForGlyph(glyphNumber, path);
}

juce::EdgeTable* FallbackFontTypeface::getEdgeTableForGlyph(int glyphNumber, const juce::AffineTransform& transform,
                                                            float fontHeight)
{
    if (drawingThroughStandIn)
        return nullptr;
    const juce::ScopedValueSetter<bool> inside(drawingThroughStandIn, true);
    const auto typeface = typefaceOfGlyph(glyphNumber);
    return typeface->getEdgeTableForGlyph(glyphNumber, transform, fontHeight);
}
