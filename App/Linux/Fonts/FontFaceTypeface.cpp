/*
 * Measures and outlines text from one FreeType face for JUCE. Opening builds a stream, then a face
 * on it, then the typeface that owns both. Width and outline requests go through a per-character
 * glyph cache, and a character the face lacks is passed to the fallback typeface before the
 * missing-glyph box is used. FreeType calls on the face and access to the cache happen under the
 * library's lock, which is released while a fallback is looked up.
 */
#include "Fonts/FontFaceTypeface.h"
#include "OutsideText/OutsideText.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

namespace
{
// Outlines in font units, unhinted and without bitmaps: JUCE scales and
// rasterises paths itself.
constexpr FT_Int32 outlineLoadFlags = FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP
                                    | FT_LOAD_IGNORE_TRANSFORM | FT_LOAD_NO_HINTING;

// Builds a juce::Path from a FreeType outline, scaled to units of the font
// height and flipped so that y grows downwards, as JUCE draws.
struct OutlineToPath
{
    juce::Path& path;
    float scale;
    bool contourOpen = false;

    // With a scale of 1/1000, the font point (500, 700) becomes (0.5, -0.7).
    juce::Point<float> point(const FT_Vector* v) const
    {
        return { scale * (float) v->x, -scale * (float) v->y };
    }

    // FreeType hands back the user pointer that convert() gave it, which is the OutlineToPath
    // itself.
    static OutlineToPath& of(void* user) { return *static_cast<OutlineToPath*>(user); }

    // FreeType reports no end of a contour, so each new one closes the one before; convert()
    // closes the last.
    static int moveTo(const FT_Vector* to, void* user)
    {
        auto& self = of(user);
        if (self.contourOpen)
            self.path.closeSubPath();
        self.path.startNewSubPath(self.point(to));
        self.contourOpen = true;
        return 0;
    }

    static int lineTo(const FT_Vector* to, void* user)
    {
        of(user).path.lineTo(of(user).point(to));
        return 0;
    }

    static int conicTo(const FT_Vector* control, const FT_Vector* to, void* user)
    {
        auto& self = of(user);
        self.path.quadraticTo(self.point(control), self.point(to));
        return 0;
    }

    static int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
    {
        auto& self = of(user);
        self.path.cubicTo(self.point(c1), self.point(c2), self.point(to));
        return 0;
    }

    void convert(FT_Outline& outline)
    {
        // The two zeros are FreeType's shift and delta: coordinates arrive unchanged, in font
        // units.
        static const FT_Outline_Funcs funcs { moveTo, lineTo, conicTo, cubicTo, 0, 0 };
        FT_Outline_Decompose(&outline, &funcs, this);
        if (contourOpen)
            path.closeSubPath();
    }
};

// The caller holds the library's lock and keeps the stream alive as long as the face, since
// FreeType goes on reading through it.
FT_Face openFace(FreeTypeLibrary& library, FontFileStream& stream, int faceIndex)
{
    FT_Open_Args args {};
    args.flags = FT_OPEN_STREAM;
    args.stream = stream.get();

    FT_Face face = nullptr;
    if (FT_Open_Face(library.get(), &args, faceIndex, &face) != 0)
        return nullptr;

    // As JUCE does: Unicode if the face maps it, else whatever map it has.
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0 && face->num_charmaps > 0)
        FT_Set_Charmap(face, face->charmaps[0]);

    // The height becomes the divisor of every metric, so a face where it is zero or negative is
    // refused here, as is one without scalable outlines.
    if (! FT_IS_SCALABLE(face) || face->ascender - face->descender <= 0)
    {
        FT_Done_Face(face);
        return nullptr;
    }
    return face;
}

// FreeType gives a Type 1 or CFF font's names as the file holds them.
juce::String nameOr(const char* name, const juce::String& otherwise)
{
    return name != nullptr ? OutsideText::toString(name) : otherwise;
}

juce::File fileAt(const std::string& path)
{
    return juce::File(OutsideText::toString(path));
}
} // namespace

juce::Typeface::Ptr FontFaceTypeface::open(std::shared_ptr<FreeTypeLibrary> library,
                                           const std::string& path, int faceIndex, bool embolden)
{
    auto stream = FontFileStream::open(path);
    if (library == nullptr || stream == nullptr)
        return nullptr;

    FT_Face face = nullptr;
    {
        const std::lock_guard<std::recursive_mutex> lock(library->getLock());
        face = openFace(*library, *stream, faceIndex);
    }
    if (face == nullptr)
        return nullptr;

    return new FontFaceTypeface(std::move(library), std::move(stream), face, path, faceIndex, embolden);
}

// m_unitsPerHeight must be declared before m_ascent, which divides by it. An ascender of 880 and a
// descender of -120 give a height of 1000 and an ascent of 0.88.
FontFaceTypeface::FontFaceTypeface(std::shared_ptr<FreeTypeLibrary> library, std::unique_ptr<FontFileStream> stream,
                                   FT_FaceRec_* face, const std::string& path, int faceIndex, bool embolden)
    : juce::Typeface(nameOr(face->family_name, fileAt(path).getFileNameWithoutExtension()),
                     nameOr(face->style_name, "Regular")),
      m_library(std::move(library)),
      m_stream(std::move(stream)),
      m_face(face),
      m_file(fileAt(path)),
      m_faceIndex(faceIndex),
      m_embolden(embolden),
      m_unitsPerHeight((float) (face->ascender - face->descender)),
      m_ascent((float) face->ascender / m_unitsPerHeight)
{
}

// The face is released in the body, while the stream and library members it depends on still
// exist; the lock is also let go before m_library is destroyed.
FontFaceTypeface::~FontFaceTypeface()
{
    const std::lock_guard<std::recursive_mutex> lock(m_library->getLock());
    FT_Done_Face(m_face);
}

bool FontFaceTypeface::hasGlyph(juce::juce_wchar character)
{
    const std::lock_guard<std::recursive_mutex> lock(m_library->getLock());
    return FT_Get_Char_Index(m_face, (FT_ULong) character) != 0;
}

// FreeType loads into the face's single glyph slot, which the next load overwrites, so advance and
// outline are copied out under the caller's lock. If loading fails, the index is kept but the
// advance stays 0 and the outline empty.
FontFaceTypeface::Glyph FontFaceTypeface::loadGlyph(juce::juce_wchar character) const
{
    Glyph glyph;
    glyph.index = FT_Get_Char_Index(m_face, (FT_ULong) character);

    // A missing character loads glyph 0, the face's missing-glyph box.
    if (FT_Load_Glyph(m_face, glyph.index, outlineLoadFlags) != 0
        || m_face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return glyph;

    auto advance = (float) m_face->glyph->metrics.horiAdvance;
    if (m_embolden)
    {
        // FreeType's own synthetic bold strength, a 24th of the em.
        const auto strength = (FT_Pos) (m_face->units_per_EM / 24);
        // This alters the outline in the slot, so it must come before the conversion. The division
        // is whole: an em of 1000 units gives a strength of 41, and the advance grows by the same
        // amount.
        FT_Outline_EmboldenXY(&m_face->glyph->outline, strength, strength);
        advance += (float) strength;
    }

    const auto scale = 1.0f / m_unitsPerHeight;
    glyph.advance = advance * scale;
    OutlineToPath { glyph.outline, scale }.convert(m_face->glyph->outline);
    return glyph;
}

// Each character is loaded once and then kept for the life of the typeface. The returned reference
// survives later insertions, because an unordered_map does not move its elements when it grows.
const FontFaceTypeface::Glyph& FontFaceTypeface::glyphFor(juce::juce_wchar character)
{
    auto found = m_glyphs.find(character);
    if (found == m_glyphs.end())
        found = m_glyphs.emplace(character, loadGlyph(character)).first;
    return found->second;
}

juce::Typeface::Ptr FontFaceTypeface::fallbackFor(juce::juce_wchar character)
{
    // Control characters are never drawn; no font needs asking for them.
    if (character < 0x20 || juce::Font::getFallbackFontName().isEmpty())
        return nullptr;

    // A bold text keeps its weight in the borrowed characters, unless a
    // fallback style is set.
    const auto fallbackStyle = juce::Font::getFallbackFontStyle();
    const juce::Font fallbackFont(juce::Font::getFallbackFontName(),
                                  fallbackStyle.isNotEmpty() ? fallbackStyle : getStyle(), 10.0f);
    auto fallback = fallbackFont.getTypefacePtr();

    // Only a face that has the character is worth it; anything else would
    // just draw another box, or ask its own fallback, which is this font.
    auto* face = dynamic_cast<FontFaceTypeface*>(fallback.get());
    // Excluding this very face stops an endless recursion, as the callers pass the character on to
    // the returned typeface. That one has the glyph, so it answers without seeking a further
    // fallback.
    if (face == nullptr || face == this || ! face->hasGlyph(character))
        return nullptr;
    return fallback;
}

// The face's own glyph comes first, then the fallback's, then the missing-glyph box. A next of 0
// means the end of the text and brings no kerning.
float FontFaceTypeface::widthOf(juce::juce_wchar character, juce::juce_wchar next)
{
    {
        const std::lock_guard<std::recursive_mutex> lock(m_library->getLock());
        const auto& glyph = glyphFor(character);
        if (glyph.index != 0 || character < 0x20)
        {
            auto width = glyph.advance;
            const auto nextIndex = next != 0 ? FT_Get_Char_Index(m_face, (FT_ULong) next) : 0;
            FT_Vector kerning {};
            // Kerning needs both glyphs in this face. Unscaled values are font units: -50 at a
            // height of 1000 narrows the advance by 0.05.
            if (FT_HAS_KERNING(m_face) && glyph.index != 0 && nextIndex != 0
                && FT_Get_Kerning(m_face, glyph.index, nextIndex, FT_KERNING_UNSCALED, &kerning) == 0)
                width += (float) kerning.x / m_unitsPerHeight;
            return width;
        }
    }

    // Asked without holding the lock: finding the fallback may open a face.
    if (auto fallback = fallbackFor(character))
        return fallback->getStringWidth(juce::String::charToString(character));

    // The glyph is looked up again, under a newly taken lock, rather than holding a reference
    // across the unlocked stretch.
    const std::lock_guard<std::recursive_mutex> lock(m_library->getLock());
    return glyphFor(character).advance;
}

float FontFaceTypeface::getStringWidth(const juce::String& text)
{
    float width = 0.0f;
    for (auto t = text.getCharPointer(); ! t.isEmpty();)
    {
        const auto character = t.getAndAdvance();
        // At the last character t already points to the terminator, so next is 0.
        width += widthOf(character, *t);
    }
    return width;
}

void FontFaceTypeface::getGlyphPositions(const juce::String& text, juce::Array<int>& glyphs,
                                         juce::Array<float>& xOffsets)
{
    float x = 0.0f;
    xOffsets.add(x);
    for (auto t = text.getCharPointer(); ! t.isEmpty();)
    {
        const auto character = t.getAndAdvance();
        x += widthOf(character, *t);
        // The character itself serves as glyph number, so getOutlineForGlyph() can later find the
        // same fallback for it.
        glyphs.add((int) character);
        xOffsets.add(x);
    }
}

// Replaces the contents of path, choosing the source in the same order as widthOf() so that the
// drawn shape matches the measured width.
bool FontFaceTypeface::getOutlineForGlyph(int glyphNumber, juce::Path& path)
{
    const auto character = (juce::juce_wchar) glyphNumber;
    {
        const std::lock_guard<std::recursive_mutex> lock(m_library->getLock());
        const auto& glyph = glyphFor(character);
        if (glyph.index != 0 || character < 0x20)
        {
            path = glyph.outline;
            return true;
        }
    }

    // The number can be passed on unchanged because the fallback is also a FontFaceTypeface and
    // reads it as a character.
    if (auto fallback = fallbackFor(character))
        return fallback->getOutlineForGlyph(glyphNumber, path);

    const std::lock_guard<std::recursive_mutex> lock(m_library->getLock());
    path = glyphFor(character).outline;
    return true;
}
