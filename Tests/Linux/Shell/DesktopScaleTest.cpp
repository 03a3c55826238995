/*
 * Covers the way from a desktop's setting to a drawing factor. XftDpi gets a font resolution from
 * either an integer setting or the text of the X resources, and DesktopScale turns a resolution
 * into a factor. Both readers answer 0.0 when they find no usable value, which the factor takes as
 * no wish and answers with 1. The tests pass every input as an argument.
 */
#include <gtest/gtest.h>

#include "Platform/DesktopScale.h"
#include "Window/XftDpi.h"

#include <string>

// The scale the program draws at on a desktop that asks for larger text, and
// where an X11 desktop keeps that wish.

namespace
{
// Large enough not to limit the table below: 1920 / 422 is about 4.5, and no row expects more than
// 2.
const juce::Rectangle<int> fullHd(0, 0, 1920, 1080);
const juce::Rectangle<int> window(0, 0, 422, 172);

TEST(DesktopScale, GlobalFactorFollowsTheFontResolutionBeyondWhatJuceApplies)
{
    const struct
    {
        const char* what;
        double fontDpi;
        // Divided out of the wish, since JUCE already draws at this scale: 240 / 96 is 2.5, and
        // 2.5 / 2 leaves 1.25.
        double appliedScale;
        float expected;
    } cases[] = {
        { "no resolution asked for", 0.0, 1.0, 1.0f },
        { "the usual resolution", 96.0, 1.0, 1.0f },
        { "twice the usual resolution", 192.0, 1.0, 2.0f },
        { "one and a half", 144.0, 1.0, 1.5f },
        { "a quarter more", 120.0, 1.0, 1.25f },
        { "slightly off the usual: nothing", 99.0, 1.0, 1.0f },
        { "rounded to quarter steps", 150.0, 1.0, 1.5f },
        { "never smaller than designed", 72.0, 1.0, 1.0f },
        // GNOME at 200 % sets both the window scaling factor, which JUCE
        // applies, and a resolution of twice 96: nothing is left to add.
        { "JUCE applies all of it", 192.0, 2.0, 1.0f },
        { "JUCE applies a part (200 % and text 125 %)", 240.0, 2.0, 1.25f },
        { "JUCE applies more than the resolution asks", 96.0, 2.0, 1.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(DesktopScale::globalFactor(c.fontDpi, c.appliedScale, fullHd, window), c.expected) << c.what;
}

TEST(DesktopScale, GlobalFactorKeepsTheWindowOnTheDisplay)
{
    // 1280 / 422 is 3.03: three times fits, four times would not.
    EXPECT_FLOAT_EQ(DesktopScale::globalFactor(384.0, 1.0, { 0, 0, 1280, 1024 }, window), 3.0f);
    // Whatever the display, never below the design size.
    EXPECT_FLOAT_EQ(DesktopScale::globalFactor(192.0, 1.0, { 0, 0, 400, 150 }, window), 1.0f);
    // Without a display area nothing limits it.
    EXPECT_FLOAT_EQ(DesktopScale::globalFactor(384.0, 1.0, {}, window), 4.0f);
    // An empty window gives 1 even though 192 asks for 2, unlike the empty display above, which
    // leaves the factor alone.
    EXPECT_FLOAT_EQ(DesktopScale::globalFactor(192.0, 1.0, fullHd, {}), 1.0f);
}

// The setting is divided by 1024, so 147456 gives 144; zero and negative values count as not set.
TEST(XftDpi, FromXSettingsInUnitsOf1024)
{
    EXPECT_DOUBLE_EQ(XftDpi::fromXSettings(192 * 1024), 192.0);
    EXPECT_DOUBLE_EQ(XftDpi::fromXSettings(147456), 144.0);
    EXPECT_DOUBLE_EQ(XftDpi::fromXSettings(-1), 0.0) << "the default";
    EXPECT_DOUBLE_EQ(XftDpi::fromXSettings(0), 0.0);
}

// The whole name has to match, and the last usable line wins. A stray byte after the digits does
// no harm, but one ahead of them spoils the value.
TEST(XftDpi, FromTheResourcesText)
{
    const struct
    {
        const char* what;
        // A std::string with an explicit length, because one row holds a zero byte that would end
        // a C string early.
        std::string text;
        double expected;
    } cases[] = {
        { "as xrdb writes it", "Xft.dpi:\t192\n", 192.0 },
        { "among other resources", "Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", 144.0 },
        { "last line without a line end", "Xcursor.size:\t24\nXft.dpi: 120", 120.0 },
        { "fraction, spaces around the colon", "  Xft.dpi  :  96.5\n", 96.5 },
        { "a later line overrides", "Xft.dpi:\t96\nXft.dpi:\t192\n", 192.0 },
        { "none", "Xft.antialias:\t1\n", 0.0 },
        { "empty", "", 0.0 },
        { "another name that begins alike", "Xft.dpix:\t192\n", 0.0 },
        { "another class", "Xterm.dpi:\t192\n", 0.0 },
        { "no colon", "Xft.dpi 192\n", 0.0 },
        { "no number", "Xft.dpi:\tlarge\n", 0.0 },
        { "no value", "Xft.dpi:\n", 0.0 },
        { "negative", "Xft.dpi:\t-192\n", 0.0 },
        { "ill-formed bytes around it", "\xc0\x80\xff:\xfe\nXft.dpi:\t192\xc3\n\xed\xa0\x80", 192.0 },
        { "ill-formed value", "Xft.dpi:\t\xc0\x80" "192\n", 0.0 },
        { "zero bytes inside", std::string("Xft.dpi:\t\0" "9\nXft.dpi:\t144", 24), 144.0 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(XftDpi::fromResources(c.text.data(), c.text.size()), c.expected) << c.what;
}

TEST(XftDpi, ReadsNoFurtherThanTheLengthGiven)
{
    const char text[] = "Xft.dpi:\t192";
    // The array has 13 bytes with its terminator. Leaving off two hides the final digit, so 19
    // must come out, not 192.
    EXPECT_DOUBLE_EQ(XftDpi::fromResources(text, sizeof text - 2), 19.0);
    EXPECT_DOUBLE_EQ(XftDpi::fromResources(text, 0), 0.0);
    EXPECT_DOUBLE_EQ(XftDpi::fromResources(nullptr, 12), 0.0);
}
} // namespace
