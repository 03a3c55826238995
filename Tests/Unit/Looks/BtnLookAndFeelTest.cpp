#include "LooksFixture.h"
#include "CustomLookAndFeel/BtnLookAndFeel.h"

namespace
{
const juce::Colour screenGrey(0xFFEAEAEA);
const juce::Colour outlineGrey(0xFF898989); // screenGrey darker by 0.7
const juce::Colour transparent(0x00000000);

// The background that BtnLookAndFeel draws for a button of this size and
// connected edges, on a transparent image.
juce::Image drawButton(int width, int height, bool down, int connectedEdges = 0)
{
    BtnLookAndFeel look;
    juce::TextButton button;
    button.setSize(width, height);
    button.setConnectedEdges(connectedEdges);
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    look.drawButtonBackground(g, button, screenGrey, false, down);
    return image;
}
} // namespace

using ButtonLook = LooksFixture;

// 100 x 20 is the size of the main screen's buttons: drawn in (0.5, 0.5, 99,
// 19), with half-circles of radius 9.5 at both ends.
TEST_F(ButtonLook, OutlineRunsAlongTheEdgesAndRoundsTheEnds)
{
    const auto image = drawButton(100, 20, false);

    for (int y : { 9, 10 })
    {
        EXPECT_TRUE(colourNear(image, 0, y, outlineGrey, 4));
        EXPECT_TRUE(colourNear(image, 99, y, outlineGrey, 4));
    }
    EXPECT_TRUE(colourNear(image, 50, 0, outlineGrey));
    EXPECT_TRUE(colourNear(image, 50, 19, outlineGrey));

    // Where the half-circles leave the corners empty.
    for (auto corner : { juce::Point<int>(0, 0), { 99, 0 }, { 0, 19 }, { 99, 19 }, { 1, 1 }, { 98, 18 } })
        EXPECT_TRUE(colourNear(image, corner.x, corner.y, transparent)) << corner.toString();
}

struct GradientCase
{
    const char* name;
    bool down;
    juce::Colour top, middle, bottom;
};

// The gradient runs from y 0.5 to y 19.5 and JUCE colours each row by its
// centre: row 10 is within a few steps of the middle colour, rows 1 and 18
// (the first and last inside the outline) within a tenth of the way from
// the end colours.
TEST_F(ButtonLook, FillIsAVerticalGradientOfTheButtonState)
{
    const GradientCase cases[] = {
        { "released", false, juce::Colours::white, juce::Colour(0xFFC3C3C3), juce::Colours::white },
        { "pressed", true, juce::Colour(0xFFB9C8F0), juce::Colour(0xFF529CE7), juce::Colour(0xFF8CDEFD) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto image = drawButton(100, 20, c.down);
        for (int x : { 12, 50, 87 })
        {
            EXPECT_TRUE(colourNear(image, x, 1, c.top, 10));
            EXPECT_TRUE(colourNear(image, x, 10, c.middle, 3));
            EXPECT_TRUE(colourNear(image, x, 18, c.bottom, 10));
            EXPECT_TRUE(colourNear(image, x, 0, outlineGrey)); // the outline does not change when pressed
        }
    }
}

struct ConnectionCase
{
    const char* name;
    int edges;
    bool squareTopLeft, squareTopRight, squareBottomLeft, squareBottomRight;
};

TEST_F(ButtonLook, ConnectedEdgesHaveSquareCorners)
{
    using B = juce::Button;
    const ConnectionCase cases[] = {
        { "none", 0, false, false, false, false },
        { "left", B::ConnectedOnLeft, true, false, true, false },
        { "right", B::ConnectedOnRight, false, true, false, true },
        { "top", B::ConnectedOnTop, true, true, false, false },
        { "bottom", B::ConnectedOnBottom, false, false, true, true },
        { "left and right", B::ConnectedOnLeft | B::ConnectedOnRight, true, true, true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto image = drawButton(100, 20, false, c.edges);
        const auto cornerDrawn = [&image](int x, int y) { return image.getPixelAt(x, y).getAlpha() > 128; };
        EXPECT_EQ(cornerDrawn(0, 0), c.squareTopLeft);
        EXPECT_EQ(cornerDrawn(99, 0), c.squareTopRight);
        EXPECT_EQ(cornerDrawn(0, 19), c.squareBottomLeft);
        EXPECT_EQ(cornerDrawn(99, 19), c.squareBottomRight);
    }

    // A connected edge reaches to 0.1 pixel of the bounds: the outline and
    // the fill share the edge column, and nothing is drawn beyond it.
    const auto left = drawButton(100, 20, false, B::ConnectedOnLeft);
    EXPECT_GT(left.getPixelAt(0, 10).getAlpha(), 200);
    EXPECT_LT(left.getPixelAt(0, 10).getRed(), 0xB0);
}

// After the insets, a button of 2 pixels or less is no wider or higher than
// its 1-pixel outline.
TEST_F(ButtonLook, ButtonsTooSmallForTheOutlineDrawNothing)
{
    const struct
    {
        int width, height;
        bool drawn;
    } cases[] = { { 2, 20, false }, { 1, 20, false }, { 100, 2, false }, { 100, 1, false },
                  { 3, 20, true }, { 100, 3, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.width) + " x " + juce::String(c.height));
        EXPECT_EQ(! isBlank(drawButton(c.width, c.height, false)), c.drawn);
        EXPECT_EQ(! isBlank(drawButton(c.width, c.height, true)), c.drawn);
    }
}
