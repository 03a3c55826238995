// Renders every language's name and sample texts in the fonts the program
// gives them, into a PNG, for a person to check that every script shows:
//
//     font_sheet OUT.png
//
// The upper part draws each language in its own font name, as the screens
// do, with the face that font matching chose; the lower part draws the
// language menu as JUCE draws pop-up items, with JUCE's default font and the
// fallback font name set to each language's font in turn; the bottom line
// shows the CJK names large.  No display is needed.
#include "includes/includes.h"
#include "CustomLookAndFeel/FallbackFontTypeface.h"
#include "CustomLookAndFeel/TypefaceLookAndFeel.h"
#if JUCE_LINUX
 #include "Fonts/FontFaceTypeface.h"
#endif
#include "Loader/TxtLoader.h"
#include "Table/Table.h"
#include "PngFile.h"

#include <iostream>

namespace
{
constexpr int sheetWidth = 1000;
constexpr int languageRowHeight = 74;
constexpr int menuItemHeight = 24;
constexpr int closeUpHeight = 60;

// Where a font's text really comes from: family, file and face index.
juce::String describeFace(const juce::Font& font)
{
    auto typeface = font.getTypefacePtr();
    if (auto* follower = dynamic_cast<FallbackFontTypeface*>(typeface.get()))
        typeface = follower->getCurrentTypeface();
#if JUCE_LINUX
    // The face fontconfig chose, opened through FreeType.
    if (auto* face = dynamic_cast<FontFaceTypeface*>(typeface.get()))
        return face->getName() + " " + face->getStyle() + " (" + face->getFile().getFileName() + " #"
             + juce::String(face->getFaceIndex()) + ")";
#endif
    return typeface->getName() + " (JUCE's own)";
}

void drawLanguage(juce::Graphics& g, TxtLoader& loader, int language, juce::Rectangle<int> area)
{
    loader.setLocale((unsigned int) language);
    const auto& fontName = loader.getFont((unsigned int) language);
    juce::Font::setFallbackFontName(fontName); // as the main screen does

    const juce::Font labelFont("Arial", 11.0f, juce::Font::plain);
    const juce::Font nameFont(fontName, 20.0f, juce::Font::bold);
    const juce::Font textFont(fontName, 13.0f, juce::Font::plain);

    auto left = area.removeFromLeft(260).reduced(6, 4);
    g.setColour(juce::Colours::black);
    g.setFont(nameFont);
    g.drawText(loader.getLang((unsigned int) language), left.removeFromTop(26), juce::Justification::centredLeft);
    g.setColour(juce::Colours::darkblue);
    g.setFont(labelFont);
    g.drawText(juce::String(language) + ": \"" + fontName + "\"", left.removeFromTop(14), juce::Justification::centredLeft);
    g.drawFittedText("-> " + describeFace(textFont), left.removeFromTop(26), juce::Justification::topLeft, 2);

    auto right = area.reduced(6, 4);
    g.setColour(juce::Colours::black);
    g.setFont(textFont);
    g.drawText(loader.getString(STR_TITLE) + "   |   " + loader.getString(STR_SELECT_LANG),
               right.removeFromTop(18), juce::Justification::centredLeft);
    g.drawFittedText(loader.getString(STR_START_UPDATE_MODE), right, juce::Justification::topLeft, 3, 0.7f);
}

// The language menu as JUCE's pop-up menu draws its items: the default
// menu font, the fallback font name switched to each language's font.
void drawMenu(juce::Graphics& g, juce::LookAndFeel& lookAndFeel, TxtLoader& loader, juce::Rectangle<int> area)
{
    const auto saved = juce::Font::getFallbackFontName();
    const int columnWidth = area.getWidth() / 2;
    for (int column = 0; column < 2; ++column)
    {
        juce::Graphics::ScopedSaveState state(g);
        g.setOrigin(area.getX() + column * columnWidth, area.getY());
        g.reduceClipRegion(0, 0, 220, 6 * menuItemHeight);
        lookAndFeel.drawPopupMenuBackground(g, 220, 6 * menuItemHeight);
    }
    for (int language = 0; language < LANGUAGE_COUNT; ++language)
    {
        const auto item = juce::Rectangle<int>(area.getX() + (language / 6) * columnWidth,
                                               area.getY() + (language % 6) * menuItemHeight,
                                               columnWidth - 10, menuItemHeight);
        juce::Font::setFallbackFontName(loader.getFont((unsigned int) language));
        juce::Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(item);
        g.setOrigin(item.getPosition());
        lookAndFeel.drawPopupMenuItem(g, item.withZeroOrigin().withWidth(220), false, true, language == 10,
                                      language == 0, false, loader.getLang((unsigned int) language), {},
                                      nullptr, nullptr);
        g.setColour(juce::Colours::darkblue);
        g.setFont(juce::Font("Arial", 11.0f, juce::Font::plain));
        g.drawText(describeFace(juce::Font(17.0f)), 230, 0, columnWidth - 240, menuItemHeight,
                   juce::Justification::centredLeft);
    }
    juce::Font::setFallbackFontName(saved);
}

// The CJK names large, where the regional forms of shared characters can
// be told apart.
void drawCloseUp(juce::Graphics& g, TxtLoader& loader, juce::Rectangle<int> area)
{
    const auto saved = juce::Font::getFallbackFontName();
    g.setColour(juce::Colours::black);
    for (unsigned int language = 8; language < LANGUAGE_COUNT; ++language)
    {
        juce::Font::setFallbackFontName(loader.getFont(language));
        g.setFont(juce::Font(loader.getFont(language), 44.0f, juce::Font::plain));
        g.drawText(loader.getLang(language), area.removeFromLeft(area.getWidth() / (int) (LANGUAGE_COUNT - language)),
                   juce::Justification::centred);
    }
    juce::Font::setFallbackFontName(saved);
}

juce::Image drawSheet(juce::LookAndFeel& lookAndFeel)
{
    auto& loader = *TxtLoader::getInstance();
    const int menuTop = 30 + LANGUAGE_COUNT * languageRowHeight + 30;
    const int closeUpTop = menuTop + 6 * menuItemHeight + 10;
    juce::Image image(juce::Image::RGB, sheetWidth, closeUpTop + closeUpHeight + 10, true);
    juce::Graphics g(image);
    g.fillAll(juce::Colour(0xFFEAEAEA));

    const juce::Font headingFont("Arial", 15.0f, juce::Font::bold);
    g.setColour(juce::Colours::black);
    g.setFont(headingFont);
    g.drawText("Each language in its own font (name bold 20, texts 3, 9 and 24 at 13)", 8, 4, sheetWidth - 16, 22,
               juce::Justification::centredLeft);
    for (int language = 0; language < LANGUAGE_COUNT; ++language)
    {
        const juce::Rectangle<int> row(0, 30 + language * languageRowHeight, sheetWidth, languageRowHeight);
        g.setColour(language % 2 == 0 ? juce::Colours::white : juce::Colour(0xFFF4F4F4));
        g.fillRect(row);
        drawLanguage(g, loader, language, row);
    }

    g.setColour(juce::Colours::black);
    g.setFont(headingFont);
    g.drawText("The language menu: JUCE's pop-up items, default font, fallback name = each language's font",
               8, menuTop - 26, sheetWidth - 16, 22, juce::Justification::centredLeft);
    drawMenu(g, lookAndFeel, loader, { 8, menuTop, sheetWidth - 16, 6 * menuItemHeight });
    drawCloseUp(g, loader, { 8, closeUpTop, sheetWidth - 16, closeUpHeight });
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: font_sheet OUT.png\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    TxtLoader::createInstance();
    bool written = false;
    {
        TypefaceLookAndFeel lookAndFeel;
        lookAndFeel.makeDefault();
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
        written = writePng(drawSheet(lookAndFeel), file);
        std::cout << (written ? "wrote " : "could not write ") << file.getFullPathName() << "\n";
    }
    TxtLoader::releaseInstance();
    return written ? 0 : 1;
}
