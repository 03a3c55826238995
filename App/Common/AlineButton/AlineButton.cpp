/*
 * Implements a push button that paints in two layers: its own look-and-feel draws the background
 * in the colour picked by the toggle state, then the button writes its caption on top. The setters
 * store alignment, typeface and style, which paintButton reads afresh on each paint, the last two
 * through getCaptionFont. The button owns the look-and-feel from constructor to destructor.
 */
#include "AlineButton/AlineButton.h"
#include "CustomLookAndFeel/BtnLookAndFeel.h"

AlineButton::AlineButton(const juce::String& name)
    : juce::Button(name),
      m_pBtnLookAndFeel(nullptr),
      m_aline(juce::Justification::centred),
      m_fontName(juce::Font::getDefaultSansSerifFontName()),
      m_style(0)
{
    m_pBtnLookAndFeel = new BtnLookAndFeel();
    setLookAndFeel(m_pBtnLookAndFeel);
    // Set on the button itself, so that findColour(colourId, false) in paintButton finds these
    // before any look-and-feel default.
    setColour(juce::TextButton::buttonColourId, juce::Colours::black);
    setColour(juce::TextButton::buttonOnColourId, juce::Colours::black);
}

AlineButton::~AlineButton()
{
    // JUCE requires a look-and-feel to be in use by no component when it is
    // deleted.
    setLookAndFeel(nullptr);
    delete m_pBtnLookAndFeel;
    m_pBtnLookAndFeel = nullptr;
}

void AlineButton::setButtonText(const juce::String& newText)
{
    if (newText == getButtonText())
        repaint(); // the screen relabels on every change of screen and expects a fresh paint
    else
        juce::Button::setButtonText(newText);
}

void AlineButton::setAline(const juce::Justification& aline)
{
    m_aline = aline;
}

void AlineButton::setFont(const juce::String& fontName)
{
    m_fontName = fontName;
}

void AlineButton::setStyle(const int& style)
{
    m_style = style;
}

juce::Font AlineButton::getCaptionFont() const
{
    // A button 20 high would allow 16 and so gets 13; one 10 high gets 8.
    return juce::Font(m_fontName, juce::jmin(13.0f, (float) getHeight() * 0.8f), m_style);
}

void AlineButton::paintButton(juce::Graphics& g, bool isMouseOverButton, bool isButtonDown)
{
    const int colourId = getToggleState() ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId;
    getLookAndFeel().drawButtonBackground(g, *this, findColour(colourId, false), isMouseOverButton, isButtonDown);

    g.setFont(getCaptionFont());
    g.setColour(juce::Colour(0xFF101010));
    g.drawFittedText(getButtonText(), 4, 4, getWidth() - 8, getHeight() - 8, m_aline, 1, 0.7f);
}
