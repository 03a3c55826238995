// Renders every screen of the program in each of its twelve languages through
// the real MainComponent, at the window's content size, for a person to read:
//
//     screen_gallery [--scale N] DIR
//
// writes DIR/<screen>_<language index>.png for the screens language,
// file_error, not_connected, no_access, ready, updating, complete, error and
// busy, and one sheet per screen, DIR/<screen>_sheet.png, with the twelve
// languages side by side, each labelled.  Each screen is reached through the program's own
// events: the language box, OK and Start clicked, an emulated controller
// plugged in or not, a valid or a spoiled update file.  With --scale, each
// screen is drawn as on a desktop of that scale (2: twice the pixels each
// way).  No display is needed.  Exits 1 when a screen could not be reached or
// a file not written.
#include "includes/includes.h"
#include "ScreenDriver.h"
#include "Table/Table.h"
#include "PngFile.h"

#include <cstdlib>
#include <iostream>
#include <string>

namespace
{
const char* const languageNames[LANGUAGE_COUNT] = {
    "English", "French",  "German",              "Spanish",             "Italian", "Dutch",
    "Russian", "Portuguese", "Simplified Chinese", "Traditional Chinese", "Korean",  "Japanese"
};

constexpr int columns = 3;
constexpr int gap = 12;
constexpr int labelHeight = 18;

// The twelve screens in a grid, each under its language's name and index.
juce::Image makeSheet(const juce::String& screen, const juce::Image (&images)[LANGUAGE_COUNT])
{
    const int width = images[0].getWidth(), height = images[0].getHeight();
    const int cellWidth = width + gap;
    const int cellHeight = height + labelHeight + gap;
    const int rows = (LANGUAGE_COUNT + columns - 1) / columns;
    juce::Image sheet(juce::Image::RGB, columns * cellWidth + gap, rows * cellHeight + gap + labelHeight, true);
    juce::Graphics g(sheet);
    g.fillAll(juce::Colours::white);
    g.setColour(juce::Colours::black);
    g.setFont(juce::Font(juce::Font::getDefaultSansSerifFontName(), 14.0f, juce::Font::bold));
    g.drawText("Screen: " + screen, gap, 2, sheet.getWidth() - 2 * gap, labelHeight, juce::Justification::left);

    for (int language = 0; language < LANGUAGE_COUNT; ++language)
    {
        const int x = gap + (language % columns) * cellWidth;
        const int y = labelHeight + gap + (language / columns) * cellHeight;
        g.setColour(juce::Colours::darkblue);
        g.setFont(juce::Font(juce::Font::getDefaultSansSerifFontName(), 13.0f, juce::Font::plain));
        g.drawText(juce::String(language) + " " + languageNames[language], x, y, width, labelHeight - 2,
                   juce::Justification::left);
        g.drawImageAt(images[language], x, y + labelHeight);
        g.setColour(juce::Colours::grey);
        g.drawRect(x - 1, y + labelHeight - 1, width + 2, height + 2);
    }
    return sheet;
}
} // namespace

int main(int argc, char** argv)
{
    float scale = 1.0f;
    if (argc == 4 && std::string(argv[1]) == "--scale")
    {
        scale = std::strtof(argv[2], nullptr);
        argv += 2;
        argc -= 2;
    }
    if (argc != 2 || ! (scale >= 1.0f && scale <= 4.0f))
    {
        std::cerr << "usage: screen_gallery [--scale N] DIR   (N from 1 to 4)\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File directory = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    if (! directory.createDirectory())
    {
        std::cerr << "cannot create " << directory.getFullPathName() << "\n";
        return 1;
    }

    int failures = 0;
    {
        ScreenDriver driver;
        for (auto screen : ScreenDriver::allScreens)
        {
            const juce::String name = ScreenDriver::name(screen);
            juce::Image images[LANGUAGE_COUNT];
            for (int language = 0; language < LANGUAGE_COUNT; ++language)
            {
                if (! driver.show(screen, language))
                {
                    std::cerr << name << " " << language << ": " << driver.failure() << "\n";
                    ++failures;
                }
                images[language] = driver.snapshot(scale);
                const auto file = directory.getChildFile(name + "_" + juce::String(language) + ".png");
                if (! writePng(images[language], file))
                {
                    std::cerr << "cannot write " << file.getFullPathName() << "\n";
                    ++failures;
                }
            }
            driver.end();
            const auto sheetFile = directory.getChildFile(name + "_sheet.png");
            if (! writePng(makeSheet(name, images), sheetFile))
            {
                std::cerr << "cannot write " << sheetFile.getFullPathName() << "\n";
                ++failures;
            }
            std::cout << name << ": " << sheetFile.getFullPathName() << "\n";
        }
    }
    return failures == 0 ? 0 : 1;
}
