/*
 * Renders the application's screens off a ScreenDriver and compares the outcome with tables of
 * expected texts, coordinates, colours and button states. A test calls show() for a screen and
 * language, then reads the component's widgets, its text layout or a pixel snapshot, so show() has
 * to come before any of these reads. Expected texts are formatted from the language resource by
 * number, while positions are fixed pixel values tied to the window's content size. The text and
 * image loaders are shared singletons, and the language of the last show() is the one that later
 * lookups through string() use.
 */
#include <gtest/gtest.h>

#include "includes/includes.h"
#include "AlineButton/AlineButton.h"
#include "Loader/ImageLoader.h"
#include "Loader/StringId.h"
#include "Loader/TxtLoader.h"
#include "Table/Table.h"

#include "ExpectedDeviceRule.h"
#include "MessageLoop.h"
#include "ScreenDriver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// The screens as the user sees them: the real MainComponent brought to each
// screen through its own events, checked on its rendered image, its widgets
// and the glyphs of its text layout, at the window's content size.
namespace
{
using Screen = ScreenDriver::Screen;

constexpr int W = ScreenDriver::CONTENT_WIDTH;
constexpr int H = ScreenDriver::CONTENT_HEIGHT;
// Blank areas are found by exact comparison with this colour, so it has to equal the fill of the
// screens to the last bit.
const juce::Colour background(0xFFEAEAEA);
const juce::Rectangle<int> picturePlace(20, 15, 64, 64);
// The button places are measured from the bottom right corner: this one ends 20 pixels short of
// both edges, and the left one ends at W - 130, which leaves a gap of 10 between them.
const juce::Rectangle<int> rightPlace(W - 120, H - 40, 100, 20);
const juce::Rectangle<int> leftPlace(W - 230, H - 40, 100, 20);
// Centred vertically, with a margin of 20 on either side.
const juce::Rectangle<int> middlePlace(20, (H - 20) / 2, W - 40, 20);

// Zero-based language numbers as the text loader takes them. The language box uses the same
// numbers plus one for its item ids.
constexpr int ENGLISH = 0, FRENCH = 1, GERMAN = 2, RUSSIAN = 6, SIMPLIFIED_CHINESE = 8,
              TRADITIONAL_CHINESE = 9, KOREAN = 10, JAPANESE = 11;

juce::String layoutText(const juce::GlyphArrangement& layout)
{
    juce::String text;
    for (auto& glyph : layout)
        text += juce::String::charToString(glyph.getCharacter());
    return text;
}

// The top edge of the first glyph whose left edge is at x and that starts
// with `first` (any character when 0), from the given glyph on.
std::optional<float> topOfLineAt(const juce::GlyphArrangement& layout, float x, juce::juce_wchar first = 0,
                                 int from = 0)
{
    // Glyphs are visited in layout order, so with several matches the earliest one wins. The
    // tolerance is half a pixel: for x 105 a glyph at 105.3 counts and one at 105.5 does not.
    for (int i = from; i < layout.getNumGlyphs(); ++i)
    {
        const auto& glyph = layout.begin()[i];
        if (std::abs(glyph.getLeft() - x) < 0.5f && (first == 0 || glyph.getCharacter() == first))
            return glyph.getBounds().getY();
    }
    return std::nullopt;
}

// The right and bottom edges are exclusive, as in juce::Rectangle. The area should lie within the
// image, because JUCE reads pixels outside it as transparent, and isBlank() would take those for
// ink.
int countPixels(const juce::Image& image, juce::Rectangle<int> area, std::function<bool(juce::Colour)> wanted)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += wanted(image.getPixelAt(x, y)) ? 1 : 0;
    return count;
}

// Strict on purpose of the callers: a single pixel that is one shade off makes the area count as
// inked. An area without pixels is blank.
bool isBlank(const juce::Image& image, juce::Rectangle<int> area)
{
    return countPixels(image, area, [](juce::Colour c) { return c != background; }) == 0;
}

// The warning picture alone, where and as the screens draw it.
juce::Image expectedPicture()
{
    // Same size as a screen snapshot, so that one pair of coordinates addresses the same spot in
    // both images.
    juce::Image image(juce::Image::ARGB, W, H, true);
    juce::Graphics g(image);
    // The fill has to come before the picture: half-transparent edge pixels then blend with the
    // same colour as on a screen and can be compared exactly.
    g.fillAll(background);
    // The pointer is dereferenced right below, so image 0 has to be loaded. The test that gets
    // here asserts that first.
    auto* picture = ImageLoader::getInstance()->getImage(0);
    // The whole source image is scaled into the 64 by 64 place. Scaling another way than the
    // screens do would change the pixels and with them the share that pictureShare() finds.
    g.drawImage(*picture, picturePlace.getX(), picturePlace.getY(), picturePlace.getWidth(),
                picturePlace.getHeight(), 0, 0, picture->getWidth(), picture->getHeight(), false);
    return image;
}

// Of the picture's own pixels (those that differ from the background), how
// many the screen shows unchanged.
double pictureShare(const juce::Image& screen)
{
    // Drawn afresh on each call and compared pixel by pixel within the picture's place.
    const auto picture = expectedPicture();
    int ink = 0, same = 0;
    for (int y = picturePlace.getY(); y < picturePlace.getBottom(); ++y)
        for (int x = picturePlace.getX(); x < picturePlace.getRight(); ++x)
        {
            const auto expected = picture.getPixelAt(x, y);
            // Background pixels say nothing about the picture. If they counted, an empty screen
            // would already reach a high share through them.
            if (expected == background)
                continue;
            ++ink;
            same += screen.getPixelAt(x, y) == expected ? 1 : 0;
        }
    // The result runs from 0 to 1: with 1000 picture pixels of which 150 match it is 0.15. A
    // picture without any ink gives 0, so it cannot pass for a fully shown one.
    return ink == 0 ? 0.0 : (double) same / ink;
}

// googletest builds a new fixture for each test, so every test has its own driver, while the
// screens within one test follow each other on the same component.
class ScreensTest : public ::testing::Test
{
protected:
    // ASSERT_TRUE returns from the function it stands in. A screen that cannot be reached is
    // therefore recorded as a failure and ends show(), not the test that called it.
    void show(Screen screen, int language)
    {
        ASSERT_TRUE(driver.show(screen, language))
            << ScreenDriver::name(screen) << " in language " << language << ": " << driver.failure();
    }

    MainComponent& component() { return driver.component(); }
    const juce::GlyphArrangement& layout() { return component().getTextLayout(); }
    // Looks the text up in the loader's current language, so it belongs after the show() that
    // selects that language.
    juce::String string(int id) { return TxtLoader::getInstance()->getString((unsigned int) id); }

    ScreenDriver driver;
};

std::string describe(Screen screen, int language)
{
    return std::string(ScreenDriver::name(screen)) + " in language " + std::to_string(language);
}

// What each screen says, block by block: a text of the language by id and
// what fills its placeholders.  The expected text is formatted here from the
// language resource's own values, apart from the program's composition.
namespace ScreenTexts
{
// expectedText() has one case for each of these kinds and no default, so a new kind needs its own
// case there.
enum class Fill
{
    nothing,          // shown as stored
    deviceName,       // the model name
    updateModeValues, // the model name and the two buttons, in the language's order
    deviceVersion,    // the controller's version, 1.00 (ScreenDriver::DEVICE_VERSION_NUMBER)
    updateVersion,    // the update file's version, 1.23 (ScreenDriver::UPDATE_VERSION)
    rulePath          // after the text: the device rule's path, beside the running program
};

// The fill defaults to nothing, which lets a table entry such as { STR_ERROR } stand for a text
// without placeholders.
struct Block
{
    int id;
    Fill fill = Fill::nothing;
};

// The order of the blocks matters: expectedText() joins them as listed, and the result is compared
// with the glyphs in layout order.
struct Row
{
    Screen screen;
    std::vector<Block> blocks;
};

// A screen added to ScreenDriver gets its row here.
const Row rows[] = {
    { Screen::language, { { STR_LANG_TITLE }, { STR_SELECT_LANG } } },
    { Screen::fileError, { { STR_FILE_ERROR } } },
    { Screen::notConnected,
      { { STR_NOT_RECOGNIZED, Fill::deviceName },
        { STR_HOWTO_CONNECT, Fill::deviceName },
        { STR_HOWTO_UPDATE_MODE, Fill::updateModeValues },
        { STR_HOWTO_RESTART } } },
    { Screen::noAccess,
      { { STR_NO_ACCESS, Fill::deviceName }, { STR_HOWTO_ALLOW }, { STR_EMPTY, Fill::rulePath } } },
    { Screen::ready,
      { { STR_UPDATES_VERSION, Fill::deviceName },
        { STR_START_UPDATE_MODE, Fill::updateModeValues },
        { STR_CURRENT_VERSION, Fill::deviceVersion },
        { STR_UPDATE_VERSION, Fill::updateVersion } } },
    { Screen::updating, { { STR_UPDATING, Fill::deviceName }, { STR_PLEASE_WAIT } } },
    { Screen::complete, { { STR_COMPLETE, Fill::deviceName } } },
    { Screen::error,
      { { STR_ERROR },
        { STR_HOWTO_CONNECT, Fill::deviceName },
        { STR_HOWTO_UPDATE_MODE, Fill::updateModeValues },
        { STR_HOWTO_RESTART } } },
    { Screen::busy, { { STR_BUSY, Fill::deviceName }, { STR_BUSY_RETRY } } },
};

// Loads the language's whole string table and picks one entry, so the id has to be below
// STR_COUNT. The language comes in as an argument and not from the loader's current setting, which
// keeps the expectation independent of what the program has selected.
std::string valueOf(int language, int id)
{
    juce::String values[STR_COUNT];
    TxtLoader::Load((unsigned int) language, FLG_STR, values, STR_COUNT);
    return values[id].toStdString();
}

// The values have to match the format's placeholders in number, type and order. The formats come
// from the resource at run time, so the compiler cannot check them.
template <typename... Values>
std::string printfOf(const std::string& format, Values... values)
{
    // The first snprintf only measures: it returns the length without the terminator, hence the
    // plus one. "%s ready" with "KVQ-T5" measures 12 and gets a buffer of 13.
    std::vector<char> buffer((size_t) std::snprintf(nullptr, 0, format.c_str(), values...) + 1);
    std::snprintf(buffer.data(), buffer.size(), format.c_str(), values...);
    return buffer.data();
}

// The Chinese languages, Korean and Japanese name the buttons first and the
// controller last.
bool namesTheDeviceLast(int language) { return language >= 8; }

// Builds the text of a screen as one string without separators. Where a block ends does not
// matter, since the comparison drops whitespace.
std::string expectedText(const Row& row, int language)
{
    // The model name is itself a text of the language, so it is looked up for each language as
    // well.
    const auto model = valueOf(language, STR_MODEL);
    std::string text;
    for (const auto& block : row.blocks)
    {
        const auto format = valueOf(language, block.id);
        switch (block.fill)
        {
            // Appended without formatting, so a percent sign in such a text stays as it is.
            case Fill::nothing: text += format; break;
            case Fill::deviceName: text += printfOf(format, model.c_str()); break;
            case Fill::updateModeValues:
                // printf fills placeholders by position, and all three values are strings. A wrong
                // order would therefore format without complaint and come out as a sentence with
                // the names swapped.
                text += namesTheDeviceLast(language) ? printfOf(format, "SHIFT", "SYNC", model.c_str())
                                                     : printfOf(format, model.c_str(), "SHIFT", "SYNC");
                break;
            // The whole part and the hundredths are passed as separate integers. The padding that
            // turns 1 and 0 into 1.00 is up to the format.
            case Fill::deviceVersion: text += printfOf(format, 1, 0); break;
            case Fill::updateVersion:
                // Splits hundredths the same way: 123 gives 1 and 23.
                text += printfOf(format, ScreenDriver::UPDATE_VERSION / 100, ScreenDriver::UPDATE_VERSION % 100);
                break;
            case Fill::rulePath:
                // The path is added after the text and not through a placeholder.
                text += format + expectedDeviceRulePath();
                break;
        }
    }
    return text;
}

// Line breaks and spaces are the layout's business.
juce::String withoutWhitespace(const juce::String& text) { return text.removeCharacters(" \t\r\n"); }
} // namespace ScreenTexts
} // namespace

TEST_F(ScreensTest, EachScreenShowsItsOwnTextsWhole)
{
    // The loop further down walks the rows, so a screen without a row would be skipped there
    // unnoticed. This check makes it fail instead.
    for (auto screen : ScreenDriver::allScreens)
        EXPECT_TRUE(std::any_of(std::begin(ScreenTexts::rows), std::end(ScreenTexts::rows),
                                [screen](const auto& row) { return row.screen == screen; }))
            << "no row for the screen " << ScreenDriver::name(screen);

    // Covers both orders of the placeholders: English names the device first, Korean and Japanese
    // name it last.
    constexpr int languages[] = { ENGLISH, KOREAN, JAPANESE };
    for (const auto& row : ScreenTexts::rows)
        for (int language : languages)
        {
            show(row.screen, language);
            // The resource text is UTF-8, and juce::String's constructor from a plain char pointer
            // expects ASCII only, so the conversion has to be explicit.
            const auto expected = juce::String::fromUTF8(ScreenTexts::expectedText(row, language).c_str());
            // Compares the complete text, so a block that is cut off, missing, repeated or out of
            // order fails, while a line broken at another word does not.
            EXPECT_EQ(ScreenTexts::withoutWhitespace(layoutText(layout())), ScreenTexts::withoutWhitespace(expected))
                << describe(row.screen, language);
        }
}

TEST_F(ScreensTest, WarningPictureOnlyOnFileErrorNotConnectedErrorAndBusy)
{
    // pictureShare() dereferences this image. The fatal check stops the test before that can
    // happen with a null pointer.
    ASSERT_NE(ImageLoader::getInstance()->getImage(0), nullptr);
    for (auto screen : ScreenDriver::allScreens)
    {
        // Five screens count as showing the picture, the one for missing access among them.
        const bool shown = screen == Screen::fileError || screen == Screen::notConnected
                           || screen == Screen::noAccess || screen == Screen::error || screen == Screen::busy;
        for (int language : { ENGLISH, JAPANESE })
        {
            show(screen, language);
            // With the picture shown, every one of its pixels has to match, which also proves that
            // nothing is drawn over it. Without it, less than a fifth may agree, which leaves room
            // for chance matches with whatever else lies in that place.
            const double share = pictureShare(driver.snapshot());
            if (shown)
                EXPECT_EQ(share, 1.0) << describe(screen, language);
            else
                EXPECT_LT(share, 0.2) << describe(screen, language);
        }
    }
}

TEST_F(ScreensTest, ButtonsByScreen)
{
    // An empty optional means that the button is hidden. In the table the second button moves to
    // the right-hand place exactly where it stands alone. For the updating screen, which has no
    // buttons, the flag is not read.
    struct Case
    {
        Screen screen;
        std::optional<int> okText;      // the primary button, right-hand
        std::optional<int> cancelText;  // the second button
        bool cancelOnTheRight;
    };
    const Case cases[] = {
        { Screen::language, STR_OK, STR_CANCEL, false },
        { Screen::fileError, std::nullopt, STR_OK, true },
        { Screen::notConnected, std::nullopt, STR_CLOSE, true },
        { Screen::noAccess, std::nullopt, STR_CLOSE, true },
        { Screen::ready, STR_START, STR_CLOSE, false },
        { Screen::updating, std::nullopt, std::nullopt, false },
        { Screen::complete, std::nullopt, STR_OK, true },
        { Screen::error, std::nullopt, STR_OK, true },
        { Screen::busy, STR_START, STR_CLOSE, false },
    };
    // Indexed by string id, so the ids of OK, Start, Cancel and Close have to be 4 to 7 in this
    // order, and renumbering them means moving these entries too. The literals check the English
    // resource itself, as the comparison with string() would accept any wording found there.
    const char* const english[] = { "", "", "", "", "OK", "Start", "Cancel", "Close" };

    for (const auto& c : cases)
        for (int language : { ENGLISH, GERMAN })
        {
            show(c.screen, language);
            const auto what = describe(c.screen, language);
            auto* ok = component().getOkButton();
            auto* cancel = component().getCancelButton();
            const auto image = driver.snapshot();

            // Fatal, because the checks below go by the table's idea of which buttons are visible.
            ASSERT_EQ(ok->isVisible(), c.okText.has_value()) << what;
            ASSERT_EQ(cancel->isVisible(), c.cancelText.has_value()) << what;
            if (c.okText)
            {
                EXPECT_EQ(ok->getButtonText(), string(*c.okText)) << what;
                EXPECT_EQ(ok->getBounds(), rightPlace) << what;
                if (language == ENGLISH)
                {
                    EXPECT_EQ(ok->getButtonText(), english[*c.okText]) << what;
                }
            }
            if (c.cancelText)
            {
                EXPECT_EQ(cancel->getButtonText(), string(*c.cancelText)) << what;
                EXPECT_EQ(cancel->getBounds(), c.cancelOnTheRight ? rightPlace : leftPlace) << what;
                if (language == ENGLISH)
                {
                    EXPECT_EQ(cancel->getButtonText(), english[*c.cancelText]) << what;
                }
            }
            // What the user sees: ink where a button stands, nothing where none does.
            const int buttons = (c.okText ? 1 : 0) + (c.cancelText ? 1 : 0);
            // (The lower part of each place: the last line of a panel may
            // reach into the top row of the buttons' band.)
            const auto lower = [](juce::Rectangle<int> place) { return place.withTrimmedTop(4); };
            // A single button takes the right-hand place, so that one is blank only without
            // buttons, and the left one is blank with fewer than two. File error has one button:
            // ink on the right, nothing on the left.
            EXPECT_EQ(isBlank(image, lower(rightPlace)), buttons == 0) << what;
            EXPECT_EQ(isBlank(image, lower(leftPlace)), buttons < 2) << what;
        }
}

TEST_F(ScreensTest, LanguageBoxAndProgressBarShareTheMiddlePlace)
{
    for (auto screen : ScreenDriver::allScreens)
    {
        show(screen, ENGLISH);
        EXPECT_EQ(component().getLanguageBox()->isVisible(), screen == Screen::language) << ScreenDriver::name(screen);
        EXPECT_EQ(component().getProgressBar()->isVisible(), screen == Screen::updating)
            << ScreenDriver::name(screen);
        // The bounds are checked on each screen, also while a widget is hidden. Both keep the same
        // place, and the two checks above make sure that they are not visible together.
        EXPECT_EQ(component().getLanguageBox()->getBounds(), middlePlace);
        EXPECT_EQ(component().getProgressBar()->getBounds(), middlePlace);
    }
}

TEST_F(ScreensTest, ProgressBarShowsTheTransferredShare)
{
    show(Screen::updating, ENGLISH);
    // The component keeps progress as a fraction from 0 to 1, whereas the driver's constant is a
    // percentage.
    EXPECT_DOUBLE_EQ(component().getProgress(), ScreenDriver::UPDATING_PERCENT / 100.0);
    const auto image = driver.snapshot();
    const int row = middlePlace.getCentreY();
    // Multiplying before dividing matters in integer arithmetic, since a percentage below 100
    // divided by 100 first would be 0. For illustration, a bar 360 wide at 40 percent would be
    // filled up to x 20 + 144 = 164.
    const int filledUpTo = middlePlace.getX() + middlePlace.getWidth() * ScreenDriver::UPDATING_PERCENT / 100;
    // Filled and empty parts differ, and each is even along the bar.
    const auto filled = image.getPixelAt(filledUpTo - 20, row);
    // The samples keep 20 pixels away from the boundary on both sides, so rounding or smoothing
    // there does not affect them. The driver's percentage has to leave that much room within the
    // bar.
    const auto empty = image.getPixelAt(filledUpTo + 20, row);
    EXPECT_NE(filled, empty);
    // Near the ends a distance of 10 pixels keeps the samples clear of the bar's outline.
    EXPECT_EQ(image.getPixelAt(middlePlace.getX() + 10, row), filled);
    EXPECT_EQ(image.getPixelAt(middlePlace.getRight() - 10, row), empty);
}

TEST_F(ScreensTest, InstructionPanelBlocksStartWhereEachLanguageNeedsThem)
{
    struct Case
    {
        int language;
        float starts[4]; // the not-recognised line, then steps 1 to 3
    };
    // The distance between two starts is the height a step gets. In English step 1 gets 29 pixels
    // and step 2 gets 42, in French and German step 2 gets 55, and in Korean step 1 needs only 16.
    // The entries cover languages 0 to 11 once each.
    const Case cases[] = {
        { ENGLISH, { 20, 36, 65, 107 } },   { 3, { 20, 36, 65, 107 } },
        { 5, { 20, 36, 65, 107 } },         { 7, { 20, 36, 65, 107 } },
        { JAPANESE, { 20, 36, 59, 82 } },   { SIMPLIFIED_CHINESE, { 20, 36, 49, 72 } },
        { TRADITIONAL_CHINESE, { 20, 36, 49, 72 } }, { KOREAN, { 20, 36, 52, 81 } },
        { FRENCH, { 20, 36, 65, 120 } },    { GERMAN, { 20, 36, 65, 120 } },
        { 4, { 20, 36, 65, 120 } },         { RUSSIAN, { 20, 36, 65, 120 } },
    };
    // Both screens end in the same three steps below one opening line, so a single set of
    // positions serves for both.
    for (const auto& c : cases)
        for (auto screen : { Screen::notConnected, Screen::error })
        {
            show(screen, c.language);
            const auto what = describe(screen, c.language);
            // The first block, the not-recognised or the error line, opens the layout.
            ASSERT_GT(layout().getNumGlyphs(), 0) << what;
            // The text column starts at 105, to the right of the picture, which ends at x 84.
            EXPECT_FLOAT_EQ(layout().begin()[0].getLeft(), 105.0f) << what;
            EXPECT_NEAR(layout().begin()[0].getBounds().getY(), c.starts[0], 0.5) << what;
            // Each step opens with its number.
            for (int step = 1; step <= 3; ++step)
            {
                // Looks for the digit at the left edge of the column, so a digit within a line is
                // not mistaken for a step's number. For step 2 the character sought is '0' + 2,
                // which is '2'.
                const auto top = topOfLineAt(layout(), 105.0f, (juce::juce_wchar) ('0' + step));
                ASSERT_TRUE(top.has_value()) << what << ", step " << step;
                EXPECT_NEAR(*top, c.starts[step], 0.5) << what << ", step " << step;
            }
        }
}

TEST_F(ScreensTest, ReadyScreenSentenceAndVersionLines)
{
    for (int language = 0; language < LANGUAGE_COUNT; ++language)
    {
        show(Screen::ready, language);
        const auto what = describe(Screen::ready, language);
        // No character is given because the sentence starts differently in each language. Its left
        // edge at x 40 identifies it.
        const auto sentence = topOfLineAt(layout(), 40.0f);
        ASSERT_TRUE(sentence.has_value()) << what;
        EXPECT_NEAR(*sentence, language == RUSSIAN ? 51.0f : 36.0f, 0.5) << what;

        // The version lines: from the first glyph at x 60 after the
        // sentence's lines (at x 40) on.
        int lastSentenceLine = 0;
        // Runs through to the end without stopping, so the index left over is that of the first
        // glyph in the sentence's last line.
        for (int i = 0; i < layout().getNumGlyphs(); ++i)
            if (std::abs(layout().begin()[i].getLeft() - 40.0f) < 0.5f)
                lastSentenceLine = i;
        // Simplified and Traditional Chinese and Japanese use the smaller size. Korean has the
        // same 13 as the remaining languages.
        const float expectedSize =
            (language == SIMPLIFIED_CHINESE || language == TRADITIONAL_CHINESE || language == JAPANESE) ? 10.0f
                                                                                                      : 13.0f;
        int versionGlyphs = 0;
        juce::String versions;
        bool inVersions = false;
        for (int i = lastSentenceLine; i < layout().getNumGlyphs(); ++i)
        {
            const auto& glyph = layout().begin()[i];
            // Stays true once the first glyph at x 60 has been met, since the glyphs after it in
            // the same line lie further right and would not match by themselves.
            inVersions = inVersions || std::abs(glyph.getLeft() - 60.0f) < 0.5f;
            if (! inVersions)
                continue;
            ++versionGlyphs;
            versions += juce::String::charToString(glyph.getCharacter());
            EXPECT_FLOAT_EQ(glyph.getBounds().getHeight(), expectedSize) << what;
        }
        // Without this check a layout lacking version lines would pass the height comparison
        // above, as that would not run once.
        EXPECT_GT(versionGlyphs, 0) << what;
        // Device 100 and update 123, in hundredths.
        EXPECT_TRUE(versions.contains("1.00")) << what << ": " << versions;
        EXPECT_TRUE(versions.contains("1.23")) << what << ": " << versions;
        // The device's version comes before that of the update file.
        EXPECT_LT(versions.indexOf("1.00"), versions.indexOf("1.23")) << what;
        // Below the sentence, above the buttons.
        EXPECT_LT(layout().getBoundingBox(layout().getNumGlyphs() - 1, 1, true).getBottom(), (float) (H - 40));
    }
}

// The translations put the model name and the two button names in different
// orders; whichever the order, the buttons stand in brackets and the model
// name does not.
TEST_F(ScreensTest, ButtonNamesInBracketsAndModelNameInItsPlaceInEveryLanguage)
{
    // Both screens contain a text filled with the model and the two button names.
    for (auto screen : { Screen::notConnected, Screen::ready })
        for (int language = 0; language < LANGUAGE_COUNT; ++language)
        {
            show(screen, language);
            // The layout may break a line inside one of the names, so spaces and line breaks are
            // removed before searching.
            const auto text = layoutText(layout()).removeCharacters(" \n");
            const auto what = describe(screen, language) + ": " + text.toStdString();
            EXPECT_TRUE(text.contains("[SHIFT]")) << what;
            EXPECT_TRUE(text.contains("[SYNC]")) << what;
            EXPECT_TRUE(text.contains("KVQ-T5")) << what;
            // Catches arguments passed in the wrong order, which would put the model name where a
            // button belongs.
            EXPECT_FALSE(text.contains("[KVQ-T5]")) << what;
        }

    // Japanese fills the model name last, English first.
    show(Screen::notConnected, JAPANESE);
    auto text = layoutText(layout());
    // The model name also occurs in the blocks before this step, so its last occurrence is the one
    // to compare.
    EXPECT_GT(text.lastIndexOf("KVQ-T5"), text.indexOf("[SYNC]"));
    show(Screen::notConnected, ENGLISH);
    text = layoutText(layout()).removeCharacters(" ");
    // The search starts at step 2 because the opening line and step 1 name the model too, and an
    // earlier match would satisfy the comparison whatever the order within the step.
    const int step2 = text.indexOf("2.");
    EXPECT_LT(text.indexOf(step2, "KVQ-T5"), text.indexOf(step2, "[SHIFT]"));
}

TEST_F(ScreensTest, WindowTitleFollowsTheLanguage)
{
    // The Japanese title is spelled out as UTF-8 bytes, so it does not depend on the encoding in
    // which the compiler reads the source.
    const std::pair<int, const char*> cases[] = {
        { ENGLISH, "Updater Program" },
        { GERMAN, "Update-Programm" },
        { JAPANESE, "\xe3\x82\xa2\xe3\x83\x83\xe3\x83\x97\xe3\x83\x87\xe3\x83\xbc\xe3\x83\x88\xe3\x83\x97\xe3\x83\xad"
                    "\xe3\x82\xb0\xe3\x83\xa9\xe3\x83\xa0" },
    };
    for (auto [language, title] : cases)
        for (auto screen : { Screen::language, Screen::notConnected })
        {
            show(screen, language);
            EXPECT_EQ(driver.window().getName(), juce::String::fromUTF8(title)) << describe(screen, language);
        }
}

TEST_F(ScreensTest, ChoosingAnotherLanguageRedrawsEverythingInPlace)
{
    show(Screen::language, ENGLISH);
    const auto before = driver.snapshot();
    const auto textBefore = layoutText(layout());

    // Item ids start at 1 because 0 means "nothing selected" in a juce::ComboBox, so German,
    // number 2, has id 3. The synchronous notification runs the box's listeners before the call
    // returns, as a choice by the user would inform them later.
    component().getLanguageBox()->setSelectedId(GERMAN + 1, juce::sendNotificationSync);
    // Lets messages that the change has queued run before anything is checked.
    MessageLoop::flush();

    // The choice takes effect at once, without leaving the language screen.
    EXPECT_EQ(component().getStatus(), MainComponent::STATUS_SELECT_LANGUAGE);
    EXPECT_EQ(TxtLoader::getInstance()->getLocale(), GERMAN);
    EXPECT_EQ(driver.window().getName(), "Update-Programm");
    // The German resource has the same word here, so of the two buttons only the other one changes
    // its text.
    EXPECT_EQ(component().getOkButton()->getButtonText(), "OK");
    EXPECT_EQ(component().getCancelButton()->getButtonText(), "Abbrechen");
    EXPECT_TRUE(layoutText(layout()).startsWith("Sprachauswahl")) << layoutText(layout());

    const auto after = driver.snapshot();
    // The text and the left button change; the picture stays away.
    EXPECT_FALSE(isBlank(after, leftPlace));
    int changed = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            changed += before.getPixelAt(x, y) != after.getPixelAt(x, y) ? 1 : 0;
    // The threshold asks for more than a few stray pixels, so a redraw limited to a small spot
    // would not be enough.
    EXPECT_GT(changed, 500);
    EXPECT_NE(textBefore, layoutText(layout()));
}

TEST_F(ScreensTest, LanguageBoxFollowsTheLanguageWithoutReportingAChange)
{
    // Stands in for any listener of the box and counts the changes reported to it.
    struct CountingListener : juce::ComboBox::Listener
    {
        void comboBoxChanged(juce::ComboBox*) override { ++calls; }
        int calls = 0;
    } listener;

    show(Screen::language, ENGLISH);
    auto* box = component().getLanguageBox();
    // Registered after show(), so whatever the box reports while the screen is being set up is not
    // counted.
    box->addListener(&listener);
    // Each language differs from the one before, starting from English, so the box really has to
    // change its selection every time.
    for (int language : { KOREAN, RUSSIAN, ENGLISH })
    {
        // Changes the language behind the box's back. The box has to pick it up when the screen is
        // composed again.
        TxtLoader::getInstance()->setLocale((unsigned int) language);
        component().resized(); // recomposes the screen, as a size change does
        // A notification sent asynchronously would be delivered here, so the count checked at the
        // end includes those as well.
        MessageLoop::flush();
        EXPECT_EQ(box->getSelectedId(), language + 1);
        EXPECT_EQ(box->getText(), TxtLoader::getInstance()->getLang((unsigned int) language));
    }
    EXPECT_EQ(listener.calls, 0);
    // The box lives in the fixture and outlasts this local listener. Leaving it registered would
    // leave the box with a dangling pointer.
    box->removeListener(&listener);
}
