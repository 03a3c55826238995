#include "LooksFixture.h"
#include "CustomLookAndFeel/ProgressLookAndFeel.h"

namespace
{
const juce::Colour track(0xFF080808); // the updating screen's bar colour

// A bar of the updating screen's width, 380 x 20, as the look draws it.
class ProgressDrawing
{
public:
    ProgressDrawing()
    {
        m_bar.setLookAndFeel(&m_look);
        m_bar.setColour(juce::ProgressBar::backgroundColourId, track);
    }

    ~ProgressDrawing() { m_bar.setLookAndFeel(nullptr); }

    juce::Image draw(double progress, const juce::String& text = {})
    {
        juce::Image image(juce::Image::ARGB, 380, 20, true);
        juce::Graphics g(image);
        m_look.drawProgressBar(g, m_bar, 380, 20, progress, text);
        return image;
    }

    juce::ProgressBar& bar() { return m_bar; }

private:
    ProgressLookAndFeel m_look;
    double m_value = 0.0;
    juce::ProgressBar m_bar { m_value };
};

int filledColumns(const juce::Image& image, int row)
{
    int count = 0;
    for (int x = 0; x < image.getWidth(); ++x)
        count += image.getPixelAt(x, row) != track ? 1 : 0;
    return count;
}

bool hasWhiteText(const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getBrightness() > 0.9f)
                return true;
    return false;
}
} // namespace

using ProgressLook = LooksFixture;

TEST_F(ProgressLook, HalfwayFillsHalfTheInnerWidthInsideATwoPixelMargin)
{
    ProgressDrawing drawing;
    const auto image = drawing.draw(0.5);

    // 0.5 x (380 - 4) = 188 columns from x 2: the last filled one is 189.
    EXPECT_TRUE(colourNear(image, 1, 10, track));
    EXPECT_FALSE(colourNear(image, 2, 10, track));
    EXPECT_FALSE(colourNear(image, 189, 10, track));
    EXPECT_TRUE(colourNear(image, 190, 10, track));
    EXPECT_TRUE(colourNear(image, 379, 10, track));
    // 20 - 4 = 16 rows from y 2.
    EXPECT_TRUE(colourNear(image, 100, 1, track));
    EXPECT_FALSE(colourNear(image, 100, 2, track));
    EXPECT_FALSE(colourNear(image, 100, 17, track));
    EXPECT_TRUE(colourNear(image, 100, 18, track));

    // The grey gradient runs from y 2 to y 16, the height less 4, so the
    // last two filled rows have its bottom colour.  (JUCE colours each row
    // by its centre, half a pixel past the top and middle stops.)
    EXPECT_TRUE(colourNear(image, 100, 2, juce::Colour(0xFFA7A7A7), 5));
    EXPECT_TRUE(colourNear(image, 100, 9, juce::Colour(0xFF646464), 1));
    EXPECT_TRUE(colourNear(image, 100, 16, juce::Colour(0xFF6C6C6C)));
    EXPECT_TRUE(colourNear(image, 100, 17, juce::Colour(0xFF6C6C6C)));
}

TEST_F(ProgressLook, FillWidthFollowsTheProgressWithinTheInnerWidth)
{
    const struct
    {
        double progress;
        int columns;
    } cases[] = { { -1.0, 0 }, { -0.01, 0 }, { 0.0, 0 }, { 0.25, 94 }, { 0.5, 188 },
                  { 1.0, 376 }, { 1.5, 376 }, { 100.0, 376 } };
    ProgressDrawing drawing;
    for (const auto& c : cases)
        EXPECT_EQ(filledColumns(drawing.draw(c.progress), 10), c.columns) << "progress " << c.progress;
}

TEST_F(ProgressLook, TextIsDrawnInWhiteOnlyWhenThereIsText)
{
    ProgressDrawing drawing;
    EXPECT_FALSE(hasWhiteText(drawing.draw(0.5)));
    EXPECT_FALSE(hasWhiteText(drawing.draw(0.5, "")));
    EXPECT_TRUE(hasWhiteText(drawing.draw(0.5, "50%")));
    EXPECT_TRUE(hasWhiteText(drawing.draw(0.0, "0%")));
}

// The track colour is the bar's own; a colour set on the screen behind it
// is not inherited.
TEST_F(ProgressLook, TrackColourIsTheBarsOwnNotItsParents)
{
    ProgressDrawing drawing;
    juce::Component screen;
    screen.setColour(juce::ProgressBar::backgroundColourId, juce::Colours::red);
    screen.addAndMakeVisible(drawing.bar());

    EXPECT_TRUE(colourNear(drawing.draw(0.0), 0, 0, track));

    drawing.bar().removeColour(juce::ProgressBar::backgroundColourId);
    const auto image = drawing.draw(0.0);
    EXPECT_FALSE(colourNear(image, 0, 0, juce::Colours::red));
    EXPECT_TRUE(colourNear(image, 0, 0, ProgressLookAndFeel().findColour(juce::ProgressBar::backgroundColourId)));
    screen.removeChildComponent(&drawing.bar());
}
