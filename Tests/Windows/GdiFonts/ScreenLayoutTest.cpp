#include <gtest/gtest.h>

#include "includes/includes.h"
#include "AlineButton/AlineButton.h"
#include "Table/Table.h"

#include "ScreenDriver.h"

#include <string>
#include <vector>

// Every screen that the Windows program shows, in every language, laid out
// with GDI's fonts: each character drawn from a real glyph, in reading order
// from the top down, inside the window, apart from the other lines, the
// picture and the widgets.  (GDI
// has no glyph for a character that a font lacks: it draws nothing.)
namespace
{
using Screen = ScreenDriver::Screen;

constexpr int W = ScreenDriver::CONTENT_WIDTH;
constexpr int H = ScreenDriver::CONTENT_HEIGHT;
// Glyph boxes are a line high; lines of a block touch, so any overlap beyond
// rounding means two lines drawn over each other.
constexpr float tolerance = 0.5f;
const juce::Rectangle<float> picturePlace(20, 15, 64, 64);

// Windows opens the controller to every user: the screen for a controller
// this user may not open is Linux's alone.
const Screen windowsScreens[] = { Screen::language, Screen::notConnected, Screen::fileError, Screen::ready,
                                  Screen::updating, Screen::complete,     Screen::error };

std::string describe(Screen screen, int language, const juce::PositionedGlyph& glyph)
{
    return std::string(ScreenDriver::name(screen)) + " in language " + std::to_string(language) + ", character "
           + juce::String::toHexString((int) glyph.getCharacter()).toStdString() + " at "
           + glyph.getBounds().toString().toStdString();
}

bool overlaps(const juce::Rectangle<float>& a, const juce::Rectangle<float>& b)
{
    const auto common = a.getIntersection(b);
    return common.getWidth() > tolerance && common.getHeight() > tolerance;
}

std::vector<juce::Rectangle<float>> visibleWidgets(MainComponent& component)
{
    std::vector<juce::Rectangle<float>> widgets;
    for (auto* child : component.getChildren())
        if (child->isVisible())
            widgets.push_back(child->getBounds().toFloat());
    return widgets;
}

bool showsPicture(Screen screen)
{
    return screen == Screen::notConnected || screen == Screen::fileError || screen == Screen::error;
}

// What is wrong with the screen's text as laid out, one line per fault.
std::vector<std::string> layoutFaults(Screen screen, int language, MainComponent& component)
{
    const juce::Rectangle<float> window(0, 0, W, H);
    const auto widgets = visibleWidgets(component);
    std::vector<juce::PositionedGlyph> drawn;
    for (const auto& glyph : component.getTextLayout())
        if (! glyph.isWhitespace())
            drawn.push_back(glyph);
    if (drawn.empty())
        return { "no text" };

    std::vector<std::string> faults;
    for (size_t i = 0; i < drawn.size(); ++i)
    {
        const auto& glyph = drawn[i];
        const auto box = glyph.getBounds();
        const auto what = describe(screen, language, glyph);
        juce::Path outline;
        glyph.createPath(outline);
        if (outline.isEmpty())
            faults.push_back(what + ": draws nothing");
        if (! window.contains(box.reduced(tolerance)))
            faults.push_back(what + ": outside the window");
        if (i > 0 && glyph.getBaselineY() < drawn[i - 1].getBaselineY())
            faults.push_back(what + ": above the text before it");
        if (showsPicture(screen) && overlaps(box, picturePlace))
            faults.push_back(what + ": on the picture");
        for (const auto& widget : widgets)
            if (overlaps(box, widget))
                faults.push_back(what + ": on the widget at " + widget.toString().toStdString());
        for (size_t j = i + 1; j < drawn.size(); ++j)
            if (drawn[j].getBaselineY() != glyph.getBaselineY() && overlaps(box, drawn[j].getBounds()))
            {
                faults.push_back(what + ": over the line of " + describe(screen, language, drawn[j]));
                break;
            }
    }
    return faults;
}
} // namespace

TEST(ScreenLayout, EveryCharacterIsDrawnInsideTheWindowAndApartFromTheRest)
{
    ScreenDriver driver;
    for (auto screen : windowsScreens)
        for (int language = 0; language < LANGUAGE_COUNT; ++language)
        {
            ASSERT_TRUE(driver.show(screen, language))
                << ScreenDriver::name(screen) << " " << language << ": " << driver.failure();
            const auto faults = layoutFaults(screen, language, driver.component());
            std::string first;
            for (size_t i = 0; i < faults.size() && i < 4; ++i)
                first += "\n  " + faults[i];
            EXPECT_TRUE(faults.empty()) << faults.size() << " faults:" << first;
        }
}
