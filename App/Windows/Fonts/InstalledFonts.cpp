/*
 * Asks GDI which outline fonts are installed, whether a font has glyphs for given characters, and
 * which families serve a character set. The questions share one memory device context that lives
 * as long as the object; without it the answers are false or an empty list. Nothing here locks,
 * though covers changes the context's font and familiesFor fills a cache, so calls must not
 * overlap.
 */
#include "Fonts/InstalledFonts.h"
#include "Process/WideText.h"

#include <string>
#include <vector>

namespace
{
// A family name as GDI takes it: at most LF_FACESIZE - 1 characters.
bool toFaceName(const juce::String& family, WCHAR (&faceName)[LF_FACESIZE])
{
    const auto wide = WideText::fromString(family);
    // LF_FACESIZE is 32: a name of 31 characters fits with its terminating zero, a longer one is
    // refused, not cut.
    if (wide.empty() || wide.size() >= LF_FACESIZE)
        return false;
    wide.copy(faceName, wide.size());
    faceName[wide.size()] = 0;
    return true;
}

bool isOutlineFont(DWORD fontType)
{
    return (fontType & RASTER_FONTTYPE) == 0;
}

int CALLBACK noteOutlineFont(const LOGFONTW*, const TEXTMETRICW*, DWORD fontType, LPARAM found)
{
    // GDI goes on enumerating while the callback returns nonzero; the 0 below stops it at the
    // first match.
    if (! isOutlineFont(fontType))
        return 1;
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

int CALLBACK addOutlineFamily(const LOGFONTW* font, const TEXTMETRICW*, DWORD fontType, LPARAM families)
{
    // A leading @ marks the variant of a font for vertical text.
    if (isOutlineFont(fontType) && font->lfFaceName[0] != L'@')
        reinterpret_cast<juce::StringArray*>(families)->addIfNotAlreadyThere(WideText::toString(font->lfFaceName));
    return 1;
}
} // namespace

InstalledFonts::InstalledFonts()
    : m_dc(CreateCompatibleDC(nullptr))
{
}

InstalledFonts::~InstalledFonts()
{
    if (m_dc != nullptr)
        DeleteDC(m_dc);
}

bool InstalledFonts::has(const juce::String& family)
{
    LOGFONTW wanted = {};
    wanted.lfCharSet = DEFAULT_CHARSET;
    if (m_dc == nullptr || ! toFaceName(family, wanted.lfFaceName))
        return false;
    bool found = false;
    EnumFontFamiliesExW(m_dc, &wanted, noteOutlineFont, reinterpret_cast<LPARAM>(&found), 0);
    return found;
}

// GDI substitutes another font for a missing family, so a true result speaks for this family only
// if has() is true too.
bool InstalledFonts::covers(const juce::String& family, const juce::String& characters)
{
    LOGFONTW wanted = {};
    wanted.lfCharSet = DEFAULT_CHARSET;
    wanted.lfHeight = -64;
    wanted.lfWeight = FW_NORMAL;
    wanted.lfOutPrecision = OUT_OUTLINE_PRECIS;
    if (m_dc == nullptr || ! toFaceName(family, wanted.lfFaceName))
        return false;

    const auto font = CreateFontIndirectW(&wanted);
    if (font == nullptr)
        return false;
    const auto previous = SelectObject(m_dc, font);

    const auto text = WideText::fromString(characters);
    std::vector<WORD> glyphs(text.size() + 1);
    bool all = GetGlyphIndicesW(m_dc, text.c_str(), (int) text.size(), glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS)
               != GDI_ERROR;
    for (size_t i = 0; all && i < text.size(); ++i)
        all = glyphs[i] != 0xffff;

    // A font must not be deleted while it is selected into a context.
    SelectObject(m_dc, previous);
    DeleteObject(font);
    return all;
}

const juce::StringArray& InstalledFonts::familiesFor(BYTE charset)
{
    auto known = m_familiesByCharset.find(charset);
    if (known != m_familiesByCharset.end())
        return known->second;

    juce::StringArray families;
    LOGFONTW wanted = {};
    wanted.lfCharSet = charset;
    if (m_dc != nullptr)
        EnumFontFamiliesExW(m_dc, &wanted, addOutlineFamily, reinterpret_cast<LPARAM>(&families), 0);
    // Empty lists are kept too; a font installed later does not show up for a character set
    // already asked for.
    return m_familiesByCharset[charset] = families;
}
