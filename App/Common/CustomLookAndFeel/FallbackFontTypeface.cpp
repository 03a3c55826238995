#include "CustomLookAndFeel/FallbackFontTypeface.h"
#include "CustomLookAndFeel/TypefaceLookAndFeel.h"

#include <algorithm>
#include <vector>

namespace
{
// Glyph numbers of the typefaces behind (characters, or a font's own glyph
// indices) are below 2^21; the bits above say which typeface gave them out.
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

// Every typeface that stood behind a stand-in, numbered for the whole
// process: JUCE's caches of laid-out text and of drawn glyphs are the
// process's, and outlive the look-and-feel (and stand-ins) that a layout was
// made with, where a program makes more than one main component (the
// screens' tests and gallery).  A number must name the same typeface for
// every stand-in, or such a layout would be drawn from another typeface's
// glyphs.
struct TypefaceNumbers
{
    juce::CriticalSection lock;
    std::vector<juce::Typeface::Ptr> typefaces;

    // The number of a typeface, given one if it has none yet.
    size_t numberOf(const juce::Typeface::Ptr& typeface)
    {
        const juce::ScopedLock scoped(lock);
        auto known = std::find(typefaces.begin(), typefaces.end(), typeface);
        if (known == typefaces.end() && typefaces.size() < maxSlots)
            known = typefaces.insert(typefaces.end(), typeface);
        if (known == typefaces.end())
        {
            known = typefaces.begin();
            *known = typeface;
        }
        return (size_t) (known - typefaces.begin());
    }

    juce::Typeface::Ptr typefaceNumbered(size_t number)
    {
        const juce::ScopedLock scoped(lock);
        return number < typefaces.size() ? typefaces[number] : nullptr;
    }
};

TypefaceNumbers& typefaceNumbers()
{
    static TypefaceNumbers numbers;
    return numbers;
}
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
        m_typeface = lookUp(family, getStyle());
        m_slot = (int) typefaceNumbers().numberOf(m_typeface);
        m_family = family;
    }
    return m_slot;
}

juce::Typeface::Ptr FallbackFontTypeface::getCurrentTypeface() const
{
    currentSlot();
    const juce::ScopedLock lock(m_lock);
    return m_typeface;
}

juce::Typeface::Ptr FallbackFontTypeface::typefaceOfGlyph(int& glyphNumber) const
{
    const auto slot = (size_t) (glyphNumber >> characterBits);
    glyphNumber &= characterMask;
    if (auto typeface = typefaceNumbers().typefaceNumbered(slot))
        return typeface;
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
