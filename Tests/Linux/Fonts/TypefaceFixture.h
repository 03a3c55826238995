#pragma once

#include <gtest/gtest.h>

#include "includes/includes.h"
#include "CustomLookAndFeel/TypefaceLookAndFeel.h"
#include "CustomLookAndFeel/FallbackFontTypeface.h"
#include "Fonts/FontFaceTypeface.h"
#include "Fonts/FontconfigResolver.h"
#include "Loader/TxtLoader.h"

#include <memory>
#include <utility>

// Installs a TypefaceLookAndFeel as JUCE's default, as the main component
// does, with the text loader alive; restores JUCE's fallback font name.
// Fails each test at once, naming the Debian packages to install, on a
// machine without the fonts that the tests draw with.
class TypefaceFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto missing = missingFontPackages();
        ASSERT_TRUE(missing.isEmpty()) << "fonts missing: apt-get install " << missing;
        TxtLoader::createInstance();
        m_savedFallbackName = juce::Font::getFallbackFontName();
        install(std::make_unique<TypefaceLookAndFeel>());
    }

    void TearDown() override
    {
        juce::Font::setFallbackFontName(m_savedFallbackName);
        m_lookAndFeel.reset();
        TxtLoader::releaseInstance();
    }

    void install(std::unique_ptr<TypefaceLookAndFeel> lookAndFeel)
    {
        m_lookAndFeel.reset();
        m_lookAndFeel = std::move(lookAndFeel);
        m_lookAndFeel->makeDefault();
    }

    // The face a font's typeface draws with: through the stand-in that
    // follows the fallback font name, if that is what the font got.
    static FontFaceTypeface* faceOf(const juce::Font& font)
    {
        auto typeface = font.getTypefacePtr();
        if (auto* follower = dynamic_cast<FallbackFontTypeface*>(typeface.get()))
            typeface = follower->getCurrentTypeface();
        return dynamic_cast<FontFaceTypeface*>(typeface.get());
    }

    // The characters of `text` that `face` has no glyph for; control
    // characters such as the line feeds in texts are never drawn.
    static juce::String missingCharacters(FontFaceTypeface& face, const juce::String& text)
    {
        juce::String missing;
        for (auto t = text.getCharPointer(); ! t.isEmpty();)
        {
            const auto c = t.getAndAdvance();
            if (c >= 0x20 && ! face.hasGlyph(c))
                missing << juce::String::toHexString((int) c) << " ";
        }
        return missing;
    }

    // Lays the text out afresh each time, as the main screen's text layout
    // does: Graphics::drawText would reuse JUCE's cached layout of an equal
    // font and text.
    static juce::Image render(const juce::Font& font, const juce::String& text, int width = 200, int height = 30)
    {
        juce::Image image(juce::Image::ARGB, width, height, true);
        juce::Graphics g(image);
        g.setColour(juce::Colours::black);
        juce::GlyphArrangement glyphs;
        glyphs.addFittedText(font, text, 0.0f, 0.0f, (float) width, (float) height,
                             juce::Justification::centredLeft, 1, 1.0f);
        glyphs.draw(g);
        return image;
    }

    // The packages whose fonts fontconfig cannot find, space-separated.
    static juce::String missingFontPackages()
    {
        static const juce::String missing = [] {
            const std::pair<const char*, const char*> fonts[] = {
                { "Liberation Sans", "fonts-liberation2" },
                { "Noto Sans CJK JP", "fonts-noto-cjk" },
                { "DejaVu Sans", "fonts-dejavu-core" },
            };
            FontconfigResolver resolver;
            juce::StringArray packages;
            for (const auto& [family, package] : fonts)
            {
                // Fontconfig always offers something: the family itself, or a stand-in.
                const auto typeface = resolver.findTypeface(family, "Regular", {});
                if (typeface == nullptr || typeface->getName() != family)
                    packages.add(package);
            }
            return packages.joinIntoString(" ");
        }();
        return missing;
    }

    static int inkedPixels(const juce::Image& image)
    {
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                count += image.getPixelAt(x, y).getAlpha() > 0 ? 1 : 0;
        return count;
    }

    static bool samePixels(const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                    return false;
        return true;
    }

    std::unique_ptr<TypefaceLookAndFeel> m_lookAndFeel;
    juce::String m_savedFallbackName;
};
