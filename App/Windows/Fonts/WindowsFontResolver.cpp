/*
 * Supplies the Windows font resolver, which leaves finding a typeface by family and style to JUCE
 * and ignores the list argument.
 */
#include "Platform/FontResolver.h"

namespace
{
class GdiFontResolver : public FontResolver
{
public:
    juce::Typeface::Ptr findTypeface(const juce::String& family, const juce::String& style,
                                     const juce::StringArray&) override
    {
        // The height only completes the font description.
        return juce::Typeface::createSystemTypefaceFor(juce::Font(family, style, 10.0f));
    }
};
} // namespace

std::shared_ptr<FontResolver> FontResolver::createForPlatform()
{
    return std::make_shared<GdiFontResolver>();
}

FlgTable FontResolver::fontNameSection()
{
    return FLG_FONT_WIN;
}
