#include "LooksFixture.h"
#include "AlineButton/AlineButton.h"
#include "CustomLookAndFeel/BtnLookAndFeel.h"

#include <functional>

namespace
{
const juce::Colour screenGrey(0xFFEAEAEA);

// Counts the repaints of the component it is attached to: JUCE hands every
// repaint of a visible component to its cached image first.
class RepaintCounter : public juce::CachedComponentImage
{
public:
    void paint(juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++m_count;
        return false;
    }
    bool invalidate(const juce::Rectangle<int>&) override { return invalidateAll(); }
    void releaseResources() override {}

    int m_count = 0;
};

// A button as the main screen has them: 100 x 20, in the screen's grey.
class AlineButtonTest : public LooksFixture
{
protected:
    void SetUp() override
    {
        LooksFixture::SetUp();
        m_button = std::make_unique<AlineButton>("OK");
        m_button->setSize(100, 20);
        m_button->setColour(juce::TextButton::buttonColourId, screenGrey);
        m_button->setColour(juce::TextButton::buttonOnColourId, screenGrey);
    }

    void TearDown() override
    {
        m_button.reset();
        LooksFixture::TearDown();
    }

    juce::Image render()
    {
        auto image = blankImage(m_button->getWidth(), m_button->getHeight());
        juce::Graphics g(image);
        m_button->paintEntireComponent(g, true);
        return image;
    }

    juce::Image renderWithCaption(const juce::String& caption)
    {
        m_button->setButtonText(caption);
        return render();
    }

    // The pixels that the caption changes over the bare background.
    juce::Rectangle<int> captionBounds(const juce::String& caption)
    {
        const auto bare = renderWithCaption({});
        return inkBounds(renderWithCaption(caption), bare);
    }

    std::unique_ptr<AlineButton> m_button;
};

juce::Image drawnBackground(juce::Colour colour, bool down)
{
    juce::Image image(juce::Image::ARGB, 100, 20, true);
    juce::Graphics g(image);
    BtnLookAndFeel::drawBackground(g, 0.5f, 0.5f, 99.0f, 19.0f, colour, 1.0f, -1.0f, false, false, false, false,
                                   down);
    return image;
}
} // namespace

TEST_F(AlineButtonTest, BackgroundIsItsOwnLookInTheColourOfItsToggleState)
{
    EXPECT_NE(dynamic_cast<BtnLookAndFeel*>(&m_button->getLookAndFeel()), nullptr);

    AlineButton fresh("OK");
    EXPECT_EQ(fresh.findColour(juce::TextButton::buttonColourId), juce::Colours::black);
    EXPECT_EQ(fresh.findColour(juce::TextButton::buttonOnColourId), juce::Colours::black);

    const juce::Colour onColour(0xFF3060A0);
    m_button->setColour(juce::TextButton::buttonOnColourId, onColour);
    EXPECT_TRUE(samePixels(renderWithCaption({}), drawnBackground(screenGrey, false)));
    m_button->setToggleState(true, juce::dontSendNotification);
    EXPECT_TRUE(samePixels(render(), drawnBackground(onColour, false)));
}

// min(13, 0.8 x height): the screen's 20-pixel buttons get 13.
TEST_F(AlineButtonTest, CaptionFontHeightFollowsTheButtonHeightUpTo13)
{
    const struct
    {
        int height;
        float fontHeight;
    } cases[] = { { 40, 13.0f }, { 20, 13.0f }, { 16, 12.8f }, { 15, 12.0f }, { 10, 8.0f } };
    for (const auto& c : cases)
    {
        m_button->setSize(100, c.height);
        EXPECT_FLOAT_EQ(m_button->getCaptionFont().getHeight(), c.fontHeight) << "height " << c.height;
    }

    m_button->setFont("Heiti SC");
    m_button->setStyle(1);
    EXPECT_EQ(m_button->getCaptionFont().getTypefaceName(), "Heiti SC");
    EXPECT_TRUE(m_button->getCaptionFont().isBold());
}

// The text area is the bounds inset by 4: (4, 4, 92, 12) at 100 x 20.  The
// 13-high font is centred in the 12-high area, so a descender may reach half
// a pixel below it: one row is allowed above and below, none at the sides.
TEST_F(AlineButtonTest, CaptionStaysInsideTheTextArea)
{
    const juce::Rectangle<int> textArea(4, 3, 92, 14);
    for (const juce::String caption : { "OK", "Start", "Cancel", "Close", "Wgjpqy|", "Please select a language." })
    {
        const auto bounds = captionBounds(caption);
        EXPECT_FALSE(bounds.isEmpty()) << caption;
        EXPECT_TRUE(textArea.contains(bounds)) << caption << ": " << bounds.toString();
    }

    // Centred: about as much room on the left as on the right.
    const auto ok = captionBounds("OK");
    EXPECT_NEAR(ok.getX() - 4, 96 - ok.getRight(), 2);
}

// A caption somewhat wider than the area is squeezed to fit on its one line,
// not wrapped and not cut.
TEST_F(AlineButtonTest, LongCaptionIsSqueezedNotWrapped)
{
    const juce::String caption = "Please wait a moment";
    const float naturalWidth = m_button->getCaptionFont().getStringWidthFloat(caption);
    ASSERT_GT(naturalWidth, 92.0f);
    ASSERT_LT(naturalWidth, 92.0f / 0.7f);

    const auto bounds = captionBounds(caption);
    EXPECT_TRUE(juce::Rectangle<int>(4, 3, 92, 14).contains(bounds)) << bounds.toString();
    EXPECT_GE(bounds.getWidth(), 86); // filling the area: squeezed, not shortened with an ellipsis
}

TEST_F(AlineButtonTest, HoveringOrDisablingChangesNothing)
{
    m_button->setButtonText("Start");
    const auto normal = render();

    m_button->setState(juce::Button::buttonOver);
    EXPECT_TRUE(samePixels(render(), normal));

    m_button->setState(juce::Button::buttonNormal);
    m_button->setEnabled(false);
    EXPECT_TRUE(samePixels(render(), normal));
}

// Pressing changes the background; the caption covers the same pixels, in
// the same colour where it covers them fully.
TEST_F(AlineButtonTest, PressingChangesOnlyTheBackground)
{
    const auto releasedBare = renderWithCaption({});
    const auto released = renderWithCaption("Start");
    m_button->setState(juce::Button::buttonDown);
    const auto pressedBare = renderWithCaption({});
    const auto pressed = renderWithCaption("Start");

    EXPECT_TRUE(samePixels(pressedBare, drawnBackground(screenGrey, true)));
    EXPECT_FALSE(samePixels(pressedBare, releasedBare));

    // How much of each pixel the caption covers, from how far it darkens
    // the background towards the caption's grey 16.
    const auto coverage = [](const juce::Image& image, const juce::Image& bare, int x, int y) {
        const float background = (float) bare.getPixelAt(x, y).getRed();
        return (background - (float) image.getPixelAt(x, y).getRed()) / (background - 16.0f);
    };
    int covered = 0;
    for (int y = 4; y < 16; ++y)
        for (int x = 4; x < 96; ++x)
        {
            const bool pressedCaption = pressed.getPixelAt(x, y) != pressedBare.getPixelAt(x, y);
            const bool releasedCaption = released.getPixelAt(x, y) != releasedBare.getPixelAt(x, y);
            ASSERT_EQ(pressedCaption, releasedCaption) << x << ", " << y;
            if (! pressedCaption)
                continue;
            ++covered;
            EXPECT_NEAR(coverage(pressed, pressedBare, x, y), coverage(released, releasedBare, x, y), 0.05f)
                << x << ", " << y;
        }
    EXPECT_GT(covered, 30);
}

// The screen relabels both buttons on every change of screen and counts on
// the repaint; the other setters wait for it.
TEST_F(AlineButtonTest, OnlySetButtonTextRepaints)
{
    const struct
    {
        const char* name;
        std::function<void(AlineButton&)> change;
        bool repaints;
    } cases[] = {
        { "same caption", [](AlineButton& b) { b.setButtonText("OK"); }, true },
        { "new caption", [](AlineButton& b) { b.setButtonText("Start"); }, true },
        // The Japanese font of the language table, which draws Latin letters
        // differently from the default.
        { "font", [](AlineButton& b) { b.setFont(TxtLoader::getInstance()->getFont(11)); }, false },
        { "style", [](AlineButton& b) { b.setStyle(1); }, false },
        { "alignment", [](AlineButton& b) { b.setAline(juce::Justification::centredLeft); }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        AlineButton button("OK");
        button.setSize(100, 20);
        button.setVisible(true);
        auto* counter = new RepaintCounter();
        button.setCachedComponentImage(counter); // which repaints once itself
        counter->m_count = 0;

        const auto before = [&button] {
            auto image = blankImage(100, 20);
            juce::Graphics g(image);
            button.paintButton(g, false, false);
            return image;
        }();
        c.change(button);
        EXPECT_EQ(counter->m_count > 0, c.repaints);

        // Whatever changed shows at the next paint.
        auto after = blankImage(100, 20);
        juce::Graphics g(after);
        button.paintButton(g, false, false);
        EXPECT_EQ(samePixels(after, before), std::string(c.name) == "same caption");
    }
}
