#pragma once

#include "includes/includes.h"
#include "Platform/FontResolver.h"

#include <map>
#include <memory>

// The program's default look-and-feel: JUCE's own look, with the typefaces
// of the platform's font matching.
//
// JUCE finds every typeface through the default look-and-feel's
// getTypefaceForFont.  The program names its fonts as a Mac does (language
// table's font names); this look-and-feel hands each name, with its style and
// the languages written in it, to the platform's FontResolver.  Where the
// platform has no face for it, the font gets a typeface without glyphs, which
// draws nothing: JUCE's own lookup never runs.  A font named
// juce::Font::getDefaultSansSerifFontName() draws in the typeface of the
// current fallback font name (juce::Font::setFallbackFontName), which the
// screens set to the current language's font: that is how a widget whose
// font is JUCE's default, like a menu item with a language's name, shows
// that language's script.
//
// Install it for as long as the program shows text: makeDefault() on
// creation; the destructor removes it again.  Create it on the message thread.
class TypefaceLookAndFeel : public juce::LookAndFeel_V4
{
public:
    explicit TypefaceLookAndFeel(std::shared_ptr<FontResolver> resolver = FontResolver::createForPlatform());
    // Stops being JUCE's default if it still is.
    ~TypefaceLookAndFeel() override;

    // Makes this JUCE's default look-and-feel and drops the typefaces that
    // JUCE found before, so that no text keeps a typeface found without it.
    void makeDefault();

    juce::Typeface::Ptr getTypefaceForFont(const juce::Font& font) override;

    // The typeface for a family itself, whatever the fallback font name: a
    // placeholder family stands for the platform's default family.
    juce::Typeface::Ptr findTypeface(const juce::String& family, const juce::String& style);

    // A typeface without glyphs, named family and style: what a font gets
    // when the platform has no face for it.  Its text draws nothing and
    // measures nothing, and it needs no font file and no list of them.
    static juce::Typeface::Ptr createEmptyTypeface(const juce::String& family, const juce::String& style);

    // The locale codes of the languages that the language table draws in
    // the font of this name, in language order; empty for any other name.
    static juce::StringArray languagesForFont(const juce::String& family);

private:
    std::shared_ptr<FontResolver> m_resolver;
    juce::CriticalSection m_lock;
    std::map<juce::String, juce::Typeface::Ptr> m_fallbackFollowers; // by style
    // By family and style, so that an empty typeface asked for its fallback
    // finds itself again and stops there.
    std::map<juce::String, juce::Typeface::Ptr> m_emptyTypefaces;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TypefaceLookAndFeel)
};
