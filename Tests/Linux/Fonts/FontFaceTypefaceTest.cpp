/*
 * Takes the typeface that the installed look-and-feel gives for "Arial" and one that JUCE builds
 * from the same file's bytes, then compares font-wide metrics, string widths, glyph offsets and
 * outlines in turn. With the font data identical, a difference can only come from how the two read
 * it.
 */
#include "TypefaceFixture.h"

// Text must measure and draw as it does in JUCE's own typeface for the same
// font file, or layouts made for JUCE's fonts would shift.
using FaceMetrics = TypefaceFixture;

TEST_F(FaceMetrics, MeasureAsJuceOwnTypefaceOfTheSameFile)
{
    auto* ours = faceOf(juce::Font("Arial", 13.0f, juce::Font::plain));
    ASSERT_NE(ours, nullptr);
    ASSERT_EQ(ours->getName(), "Liberation Sans");

    // The bytes come from the file the face itself reports, so no second font lookup can pick
    // another file.
    juce::MemoryBlock data;
    ASSERT_TRUE(ours->getFile().loadFileAsData(data));
    auto juceOwn = juce::Typeface::createSystemTypefaceFor(data.getData(), data.getSize());
    ASSERT_EQ(juceOwn->getName(), "Liberation Sans");

    EXPECT_FLOAT_EQ(ours->getAscent(), juceOwn->getAscent());
    EXPECT_FLOAT_EQ(ours->getDescent(), juceOwn->getDescent());
    EXPECT_FLOAT_EQ(ours->getHeightToPointsFactor(), juceOwn->getHeightToPointsFactor());

    // Typefaces measure for a font of height 1, so the factor turns the tolerance into a hundredth
    // of a pixel at 13 pixels.
    const float height = 13.0f;
    for (const juce::String text : { "Updater Program", "AVAVA Ty. To, We", "Please select a language." })
    {
        EXPECT_NEAR(ours->getStringWidth(text) * height, juceOwn->getStringWidth(text) * height, 0.01f) << text;

        juce::Array<int> ourGlyphs, juceGlyphs;
        juce::Array<float> ourOffsets, juceOffsets;
        ours->getGlyphPositions(text, ourGlyphs, ourOffsets);
        juceOwn->getGlyphPositions(text, juceGlyphs, juceOffsets);
        // Must stop the test on a mismatch, as the loop below indexes both arrays by our count.
        ASSERT_EQ(ourOffsets.size(), juceOffsets.size());
        for (int i = 0; i < ourOffsets.size(); ++i)
            EXPECT_NEAR(ourOffsets[i] * height, juceOffsets[i] * height, 0.01f) << text << " at " << i;
    }

    for (const auto c : { 'g', 'Q', '@', '8' })
    {
        juce::Path ourOutline, juceOutline;
        ASSERT_TRUE(ours->getOutlineForGlyph(c, ourOutline));
        ASSERT_TRUE(juceOwn->getOutlineForGlyph(c, juceOutline));
        // Outlines are also for height 1: 1e-4 is about 0.0013 pixels at height 13.
        const auto a = ourOutline.getBounds(), b = juceOutline.getBounds();
        EXPECT_NEAR(a.getX(), b.getX(), 1e-4f) << c;
        EXPECT_NEAR(a.getY(), b.getY(), 1e-4f) << c;
        EXPECT_NEAR(a.getRight(), b.getRight(), 1e-4f) << c;
        EXPECT_NEAR(a.getBottom(), b.getBottom(), 1e-4f) << c;
    }
}
