#include "CustomLookAndFeel/TypefaceLookAndFeel.h"
#include "CustomLookAndFeel/FallbackFontTypeface.h"
#include "Loader/TxtLoader.h"
#include "Table/Table.h"
#include "Binary.h"

#include <array>

namespace
{
// The font name of every language, as language.txt gives them.  Read from
// the resource itself rather than from the TxtLoader instance: a font can be
// asked for before the loader is created or after it is released, and the
// names never change.
const std::array<juce::String, LANGUAGE_COUNT>& languageFontNames()
{
    static const auto names = [] {
        std::array<juce::String, LANGUAGE_COUNT> table;
        TxtLoader::Load(&language_txt_pointer, &language_txt_length, FontResolver::fontNameSection(), table.data(),
                        LANGUAGE_COUNT);
        return table;
    }();
    return names;
}
} // namespace

TypefaceLookAndFeel::TypefaceLookAndFeel(std::shared_ptr<FontResolver> resolver)
    : m_resolver(std::move(resolver))
{
}

TypefaceLookAndFeel::~TypefaceLookAndFeel()
{
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == this)
    {
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
        juce::Typeface::clearTypefaceCache();
    }
}

void TypefaceLookAndFeel::makeDefault()
{
    juce::LookAndFeel::setDefaultLookAndFeel(this);
    juce::Typeface::clearTypefaceCache();
}

juce::StringArray TypefaceLookAndFeel::languagesForFont(const juce::String& family)
{
    juce::StringArray languages;
    const auto& fonts = languageFontNames();
    for (int index = 0; index < LANGUAGE_COUNT; ++index)
        if (fonts[(size_t) index].isNotEmpty() && fonts[(size_t) index].equalsIgnoreCase(family))
            languages.add(plangList[index].m_code);
    return languages;
}

juce::Typeface::Ptr TypefaceLookAndFeel::getTypefaceForFont(const juce::Font& font)
{
    if (font.getTypefaceName() != juce::Font::getDefaultSansSerifFontName())
        return findTypeface(font.getTypefaceName(), font.getTypefaceStyle());

    // One stand-in per style, shared by every default-family font.
    const juce::ScopedLock lock(m_lock);
    auto& follower = m_fallbackFollowers[font.getTypefaceStyle()];
    if (follower == nullptr)
        follower = new FallbackFontTypeface(font.getTypefaceStyle());
    return follower;
}

juce::Typeface::Ptr TypefaceLookAndFeel::findTypeface(const juce::String& family, const juce::String& style)
{
    const auto name = family.isNotEmpty() ? family : juce::Font::getDefaultSansSerifFontName();

    if (m_resolver != nullptr)
        if (auto typeface = m_resolver->findTypeface(name, style, languagesForFont(name)))
            return typeface;

    // No face at all, or none that opens.  JUCE's own lookup is no way out:
    // on Linux it builds a list of every font file it can find, decoding
    // environment variables, folder and file names without checking them.
    const juce::ScopedLock lock(m_lock);
    auto& empty = m_emptyTypefaces[name + "\n" + style];
    if (empty == nullptr)
        empty = createEmptyTypeface(name, style);
    return empty;
}

juce::Typeface::Ptr TypefaceLookAndFeel::createEmptyTypeface(const juce::String& family, const juce::String& style)
{
    auto* typeface = new juce::CustomTypeface();
    typeface->setCharacteristics(family, style, 0.8f, 0);
    return typeface;
}
