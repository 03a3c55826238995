#pragma once

#include <gtest/gtest.h>

#include "includes/includes.h"
#include "CustomLookAndFeel/TypefaceLookAndFeel.h"
#include "Loader/TxtLoader.h"

#include <cstdlib>
#include <memory>

// Draws into images as the screens draw: with the text loader alive and the
// typeface look-and-feel installed as JUCE's default, so that the program's
// font names resolve.  Restores JUCE's fallback font name afterwards.
class LooksFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TxtLoader::createInstance();
        m_savedFallbackName = juce::Font::getFallbackFontName();
        m_typefaces = std::make_unique<TypefaceLookAndFeel>();
        m_typefaces->makeDefault();
    }

    void TearDown() override
    {
        juce::Font::setFallbackFontName(m_savedFallbackName);
        m_typefaces.reset();
        TxtLoader::releaseInstance();
    }

    static juce::Image blankImage(int width, int height)
    {
        return juce::Image(juce::Image::ARGB, width, height, true);
    }

    // Each channel within `tolerance` of the expected colour's.
    static ::testing::AssertionResult colourNear(const juce::Image& image, int x, int y, juce::Colour expected,
                                                 int tolerance = 0)
    {
        const auto actual = image.getPixelAt(x, y);
        const auto near = [tolerance](juce::uint8 a, juce::uint8 b) { return std::abs((int) a - (int) b) <= tolerance; };
        if (near(actual.getAlpha(), expected.getAlpha()) && near(actual.getRed(), expected.getRed())
            && near(actual.getGreen(), expected.getGreen()) && near(actual.getBlue(), expected.getBlue()))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is "
                                             << actual.toDisplayString(true) << ", expected "
                                             << expected.toDisplayString(true) << " +-" << tolerance;
    }

    static bool isBlank(const juce::Image& image)
    {
        return inkBounds(image, blankImage(image.getWidth(), image.getHeight())).isEmpty();
    }

    // The bounds of the pixels in which two images of one size differ.
    static juce::Rectangle<int> inkBounds(const juce::Image& a, const juce::Image& b)
    {
        juce::Rectangle<int> bounds;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                    bounds = bounds.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1)
                                              : bounds.getUnion({ x, y, 1, 1 });
        return bounds;
    }

    static bool samePixels(const juce::Image& a, const juce::Image& b)
    {
        return inkBounds(a, b).isEmpty();
    }

private:
    std::unique_ptr<TypefaceLookAndFeel> m_typefaces;
    juce::String m_savedFallbackName;
};
