// Renders the program's own looks, enlarged four times, into a PNG, for a
// person to check them pixel by pixel:
//
//     looks_sheet OUT.png
//
// From the top: the push buttons released and held down, the progress bar at
// 0, 0.37 and 1, the closed language combo box, and its list opened with one
// item highlighted, every name in its own script.  Everything is drawn at the
// main screen's sizes and colours, then scaled up without smoothing.  No
// display is needed.
#include "includes/includes.h"
#include "AlineButton/AlineButton.h"
#include "CustomLookAndFeel/LangLookAndFeel.h"
#include "CustomLookAndFeel/ProgressLookAndFeel.h"
#include "CustomLookAndFeel/TypefaceLookAndFeel.h"
#include "Loader/TxtLoader.h"
#include "Table/Table.h"
#include "PngFile.h"

#include <iostream>

namespace
{
constexpr int zoom = 4;
constexpr int sheetWidth = 420; // the main screen's width
constexpr int margin = 20;
constexpr int itemHeight = 20;
const juce::Colour backgroundColour(0xFFEAEAEA);

void drawLabel(juce::Graphics& g, const juce::String& text, int y)
{
    g.setColour(juce::Colours::darkblue);
    g.setFont(juce::Font("Arial", 11.0f, juce::Font::plain));
    g.drawText(text, margin, y, sheetWidth - 2 * margin, 14, juce::Justification::centredLeft);
}

void drawComponent(juce::Graphics& g, juce::Component& component, juce::Point<int> at)
{
    const juce::Graphics::ScopedSaveState state(g);
    g.setOrigin(at);
    g.reduceClipRegion(component.getLocalBounds()); // as a parent would: some looks fill their whole clip
    component.paintEntireComponent(g, true);
}

// Two rows of buttons as the screen makes them: bold, in the current
// language's font, in the screen's grey; the second row held down.
int drawButtons(juce::Graphics& g, int y)
{
    const char* captions[] = { "OK", "Start", "Cancel", "Close", "Please wait for a few moments" };
    for (bool down : { false, true })
    {
        drawLabel(g, down ? "AlineButton held down" : "AlineButton released", y);
        y += 16;
        int x = margin;
        for (auto* caption : captions)
        {
            AlineButton button(caption);
            button.setStyle(1);
            button.setFont(TxtLoader::getInstance()->getFont());
            button.setColour(juce::TextButton::buttonColourId, backgroundColour);
            button.setColour(juce::TextButton::buttonOnColourId, backgroundColour);
            button.setSize(100, 20);
            button.setState(down ? juce::Button::buttonDown : juce::Button::buttonNormal);
            if (x + button.getWidth() > sheetWidth - margin)
            {
                x = margin;
                y += 26;
            }
            drawComponent(g, button, { x, y });
            x += button.getWidth() + 10;
        }
        y += 32;
    }
    return y;
}

int drawProgressBars(juce::Graphics& g, int y)
{
    ProgressLookAndFeel look;
    drawLabel(g, "Progress bar at 0, 0.37 and 1", y);
    y += 16;
    for (double progress : { 0.0, 0.37, 1.0 })
    {
        double value = progress;
        juce::ProgressBar bar(value);
        bar.setLookAndFeel(&look);
        bar.setColour(juce::ProgressBar::foregroundColourId, juce::Colour(0xFF3D3D3D));
        bar.setColour(juce::ProgressBar::backgroundColourId, juce::Colour(0xFF080808));
        bar.setSize(sheetWidth - 2 * margin, 20);
        const juce::Graphics::ScopedSaveState state(g);
        g.setOrigin(margin, y);
        look.drawProgressBar(g, bar, bar.getWidth(), bar.getHeight(), value,
                             juce::String(juce::roundToInt(value * 100.0)) + "%");
        bar.setLookAndFeel(nullptr);
        y += 26;
    }
    return y + 6;
}

// The combo box closed, then its list as the pop-up shows it: the menu's
// background and border, then each language's name, the selected one ticked,
// another under the mouse.
int drawLanguageList(juce::Graphics& g, int y, int selected, int highlighted)
{
    auto& loader = *TxtLoader::getInstance();
    LangLookAndFeel look;
    const int width = sheetWidth - 2 * margin;

    drawLabel(g, "Language combo box and its opened list", y);
    y += 16;
    {
        juce::ComboBox box("langs");
        box.setLookAndFeel(&look);
        for (unsigned int language = 0; language < (unsigned int) LANGUAGE_COUNT; ++language)
            box.addItem(loader.getLang(language), (int) language + 1);
        box.setSelectedId(selected + 1, juce::dontSendNotification);
        box.setSize(width, 20);
        drawComponent(g, box, { margin, y });
        box.setLookAndFeel(nullptr);
    }
    y += 22;

    const int border = look.getPopupMenuBorderSize();
    const int listHeight = LANGUAGE_COUNT * itemHeight + 2 * border;
    {
        const juce::Graphics::ScopedSaveState state(g);
        g.setOrigin(margin, y);
        g.reduceClipRegion(0, 0, width, listHeight);
        look.drawPopupMenuBackground(g, width, listHeight);
    }
    for (int language = 0; language < LANGUAGE_COUNT; ++language)
    {
        const juce::Graphics::ScopedSaveState state(g);
        g.setOrigin(margin + border, y + border + language * itemHeight);
        g.reduceClipRegion(0, 0, width - 2 * border, itemHeight);
        look.drawPopupMenuItem(g, width - 2 * border, itemHeight, false, true, language == highlighted,
                               language == selected, false, loader.getLang((unsigned int) language), {}, nullptr,
                               nullptr);
    }
    return y + listHeight + 10;
}

juce::Image drawSheet()
{
    juce::Image sheet(juce::Image::RGB, sheetWidth, 560, true);
    {
        juce::Graphics g(sheet);
        g.fillAll(backgroundColour);
        int y = 8;
        y = drawButtons(g, y);
        y = drawProgressBars(g, y);
        y = drawLanguageList(g, y, TxtLoader::getInstance()->getLocale(), 8);
        sheet = sheet.getClippedImage({ 0, 0, sheetWidth, y });
    }

    juce::Image enlarged(juce::Image::RGB, sheet.getWidth() * zoom, sheet.getHeight() * zoom, true);
    juce::Graphics g(enlarged);
    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed(sheet, juce::AffineTransform::scale((float) zoom));
    return enlarged;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: looks_sheet OUT.png\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    TxtLoader::createInstance();
    bool written = false;
    {
        TypefaceLookAndFeel typefaces;
        typefaces.makeDefault();
        // As the main screen does: the current language's font fills in
        // for characters that a font lacks.
        juce::Font::setFallbackFontName(TxtLoader::getInstance()->getFont());

        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
        written = writePng(drawSheet(), file);
        std::cout << (written ? "wrote " : "could not write ") << file.getFullPathName() << "\n";
    }
    TxtLoader::releaseInstance();
    return written ? 0 : 1;
}
