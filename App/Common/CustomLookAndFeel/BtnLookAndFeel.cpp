#include "CustomLookAndFeel/BtnLookAndFeel.h"

// Appends to `path` the outline of the rectangle (x, y, w, h), clockwise from
// the left end of the top edge, each corner either an arc of radius
// `cornerSize` or square.  (The flags come in reading order, the corners are
// visited clockwise.)
static void createRoundedPath(juce::Path& path, float x, float y, float w, float h, float cornerSize,
                              bool curveTopLeft, bool curveTopRight, bool curveBottomLeft, bool curveBottomRight)
{
    const float cs = cornerSize;
    const float d = cs * 2.0f;
    const float pi = juce::MathConstants<float>::pi;

    if (curveTopLeft)
    {
        path.startNewSubPath(x, y + cs);
        path.addArc(x, y, d, d, pi * 1.5f, pi * 2.0f);
    }
    else
    {
        path.startNewSubPath(x, y);
    }

    if (curveTopRight)
    {
        path.lineTo(x + w - cs, y);
        path.addArc(x + w - d, y, d, d, 0.0f, pi * 0.5f);
    }
    else
    {
        path.lineTo(x + w, y);
    }

    if (curveBottomRight)
    {
        path.lineTo(x + w, y + h - cs);
        path.addArc(x + w - d, y + h - d, d, d, pi * 0.5f, pi);
    }
    else
    {
        path.lineTo(x + w, y + h);
    }

    if (curveBottomLeft)
    {
        path.lineTo(x + cs, y + h);
        path.addArc(x, y + h - d, d, d, pi, pi * 1.5f);
    }
    else
    {
        path.lineTo(x, y + h);
    }

    path.closeSubPath();
}

BtnLookAndFeel::BtnLookAndFeel() = default;

BtnLookAndFeel::~BtnLookAndFeel() = default;

void BtnLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                          const juce::Colour& backgroundColour,
                                          bool /*isMouseOverButton*/, bool isButtonDown)
{
    const int width = button.getWidth();
    const int height = button.getHeight();

    // A connected edge runs almost to the bounds, so that neighbours meet;
    // a free edge is drawn half a pixel in, where a 1-pixel outline covers
    // exactly one pixel row or column.
    const float left = button.isConnectedOnLeft() ? 0.1f : 0.5f;
    const float right = button.isConnectedOnRight() ? 0.1f : 0.5f;
    const float top = button.isConnectedOnTop() ? 0.1f : 0.5f;
    const float bottom = button.isConnectedOnBottom() ? 0.1f : 0.5f;

    drawBackground(g, left, top, (float) width - left - right, (float) height - top - bottom, backgroundColour,
                   1.0f, -1.0f, button.isConnectedOnLeft(), button.isConnectedOnRight(),
                   button.isConnectedOnTop(), button.isConnectedOnBottom(), isButtonDown);
}

void BtnLookAndFeel::drawBackground(juce::Graphics& g, float x, float y, float width, float height,
                                    const juce::Colour& colour, float outlineThickness, float cornerSize,
                                    bool flatOnLeft, bool flatOnRight, bool flatOnTop, bool flatOnBottom,
                                    bool buttonDown)
{
    if (width <= outlineThickness || height <= outlineThickness)
        return;

    const float cs = cornerSize >= 0.0f ? cornerSize : juce::jmin(width * 0.5f, height * 0.5f);

    juce::Path outline;
    createRoundedPath(outline, x, y, width, height, cs,
                      ! (flatOnLeft || flatOnTop), ! (flatOnRight || flatOnTop),
                      ! (flatOnLeft || flatOnBottom), ! (flatOnRight || flatOnBottom));

    const juce::Colour topColour = buttonDown ? juce::Colour(0xFFB9C8F0) : juce::Colours::white;
    const juce::Colour middleColour = buttonDown ? juce::Colour(0xFF529CE7) : colour.darker(0.2f);
    const juce::Colour bottomColour = buttonDown ? juce::Colour(0xFF8CDEFD) : juce::Colours::white;

    juce::ColourGradient gradient(topColour, 0.0f, y, bottomColour, 0.0f, y + height, false);
    gradient.addColour(0.0, topColour);
    gradient.addColour(0.5, middleColour);
    gradient.addColour(1.0, bottomColour);
    g.setGradientFill(gradient);
    g.fillPath(outline);

    g.setColour(colour.darker(0.7f));
    g.strokePath(outline, juce::PathStrokeType(outlineThickness, juce::PathStrokeType::mitered,
                                               juce::PathStrokeType::butt));
}
