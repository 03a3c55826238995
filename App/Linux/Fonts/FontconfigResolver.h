#pragma once

#include "includes/includes.h"
#include "Platform/FontResolver.h"
#include "Fonts/FreeTypeLibrary.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

struct _FcConfig;

// Resolves font names the way Linux desktop programs do: through
// fontconfig, with the languages as a hint and the style as weight and
// slant.  Fontconfig knows the metric-compatible stand-ins ("Arial" is
// Liberation Sans) and, for a name that nothing here stands in for (the
// Mac's "Heiti TC"), ranks the installed faces by how well they cover the
// language, which picks the right face of a CJK collection.  Whatever the
// name, fontconfig gives its best installed match, so a text is drawn in the
// best font there is; only with no fonts at all does it give nothing.
//
// Matches are made on first request and kept for the resolver's life, and
// each face is opened once however many requests lead to it.  Nothing is
// written: fontconfig reads its system cache.
class FontconfigResolver : public FontResolver
{
public:
    // Uses the system's fontconfig set-up (FONTCONFIG_FILE and friends).
    FontconfigResolver();
    // Uses only the given configuration file; for tests that need a
    // known set of fonts, or none.
    explicit FontconfigResolver(const juce::File& configFile);
    ~FontconfigResolver() override;

    juce::Typeface::Ptr findTypeface(const juce::String& family, const juce::String& style,
                                     const juce::StringArray& languages) override;

    // Fontconfig's name of the language of a locale code: "zh-Hans" is
    // "zh-cn", "zh-Hant" "zh-tw", "pt-BR" "pt-br".
    static juce::String toFontconfigLanguage(const juce::String& localeCode);

    FontconfigResolver(const FontconfigResolver&) = delete;
    FontconfigResolver& operator=(const FontconfigResolver&) = delete;

private:
    struct Match
    {
        std::string path; // as fontconfig gives it: bytes, not always UTF-8
        int faceIndex = 0;
        bool embolden = false;
    };

    bool match(const juce::String& family, const juce::String& style,
               const juce::StringArray& languages, Match& result) const;
    juce::Typeface::Ptr openFace(const Match& match);

    _FcConfig* m_config = nullptr; // null: fontconfig's current configuration
    std::shared_ptr<FreeTypeLibrary> m_library;
    std::mutex m_lock;
    std::map<juce::String, juce::Typeface::Ptr> m_byRequest;
    std::map<std::string, juce::Typeface::Ptr> m_byFace;
};
