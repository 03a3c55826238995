/*
 * Exercises the shared image loader and its bitmap decoder. The fixture tests run against the
 * single loader instance and cover its creation, reuse and release as well as the embedded icon.
 * The bitmap tests need no instance: they build small files in memory, pass them to the static
 * decoder and check pixels, format and refusal. A refused file shows as an invalid image, so
 * validity is asserted before pixels are read.
 */
#include <gtest/gtest.h>

#include "BitmapFileBuilder.h"
#include "Loader/ImageLoader.h"

#include <functional>

// The image loader: the warning icon compiled into the program, and the
// bitmap path for uncompressed Windows bitmaps.

namespace
{
// The loader outlives a single test, so it is released on both sides: before, to drop what an
// earlier test left, and after, to leave nothing for the next.
class ImageLoaderTest : public ::testing::Test
{
protected:
    void SetUp() override { ImageLoader::releaseInstance(); }
    void TearDown() override { ImageLoader::releaseInstance(); }
};

TEST_F(ImageLoaderTest, MakesTheWarningIconWithTransparency)
{
    ImageLoader::createInstance();
    const juce::Image* icon = ImageLoader::getInstance()->getImage(0);
    ASSERT_NE(icon, nullptr);
    ASSERT_TRUE(icon->isValid());
    // Twice the 64 x 64 pixels the screens draw it into: sharp on a desktop
    // scaled by 2, halved exactly at the usual scale.
    EXPECT_EQ(icon->getWidth(), 128);
    EXPECT_EQ(icon->getHeight(), 128);
    EXPECT_TRUE(icon->hasAlphaChannel());
    EXPECT_EQ(icon->getPixelAt(0, 0).getAlpha(), 0) << "transparent corner";
    EXPECT_EQ(icon->getPixelAt(64, 93).getAlpha(), 255) << "opaque inside";
}

TEST_F(ImageLoaderTest, IndexBeyondTheImagesGivesNull)
{
    // SetUp has released the loader and nothing here creates it, so getInstance() has to make it
    // on demand. IMAGE_COUNT is the first index past the end; 0xFFFFFFFF is what -1 becomes as an
    // unsigned index.
    EXPECT_EQ(ImageLoader::getInstance()->getImage(IMAGE_COUNT), nullptr);
    EXPECT_EQ(ImageLoader::getInstance()->getImage(0xFFFFFFFFu), nullptr);
}

TEST_F(ImageLoaderTest, ReleaseTwiceThenGetInstanceMakesTheImagesAgain)
{
    ImageLoader::createInstance();
    ImageLoader::releaseInstance();
    // The second release finds no instance and must do no harm.
    ImageLoader::releaseInstance();
    auto* loader = ImageLoader::getInstance();
    ASSERT_NE(loader, nullptr);
    ASSERT_NE(loader->getImage(0), nullptr);
    EXPECT_EQ(loader->getImage(0)->getWidth(), 128);
}

TEST_F(ImageLoaderTest, CreateInstanceKeepsTheExistingOne)
{
    ImageLoader::createInstance();
    auto* first = ImageLoader::getInstance();
    ImageLoader::createInstance();
    // The same address shows that the second call built nothing new, so pointers handed out
    // earlier stay good.
    EXPECT_EQ(ImageLoader::getInstance(), first);
}

juce::Image makeImage(const std::vector<char>& file)
{
    return ImageLoader::makeImage(file.data(), (int) file.size());
}

// Three pixels a row: 9 bytes padded to a stride of 12.  File rows run
// bottom-up and store each pixel as B, G, R.
TEST(BitmapPath, Reads24BitRowsBottomUpWithPaddingAndReversedBytes)
{
    // Rows are given without padding, in file order. The expected size shows that the builder pads
    // them: 54 bytes of headers and two rows of 12.
    const auto file = BitmapFileBuilder(3, 2, 24)
                          .row({ 0x03, 0x02, 0x01, 0x13, 0x12, 0x11, 0x23, 0x22, 0x21 })  // bottom
                          .row({ 0x33, 0x32, 0x31, 0x43, 0x42, 0x41, 0x53, 0x52, 0x51 })  // top
                          .build();
    ASSERT_EQ(file.size(), 54u + 2 * 12);

    const auto image = makeImage(file);
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.getFormat(), juce::Image::RGB);
    EXPECT_EQ(image.getWidth(), 3);
    EXPECT_EQ(image.getHeight(), 2);
    // The first row of the file lands at y = 1, and its bytes 03 02 01 are read backwards as red
    // 01, green 02, blue 03.
    EXPECT_EQ(image.getPixelAt(0, 1), juce::Colour(0x01, 0x02, 0x03));
    EXPECT_EQ(image.getPixelAt(1, 1), juce::Colour(0x11, 0x12, 0x13));
    EXPECT_EQ(image.getPixelAt(2, 1), juce::Colour(0x21, 0x22, 0x23));
    EXPECT_EQ(image.getPixelAt(0, 0), juce::Colour(0x31, 0x32, 0x33));
    EXPECT_EQ(image.getPixelAt(2, 0), juce::Colour(0x51, 0x52, 0x53));
}

TEST(BitmapPath, Reads32BitPixelsWithTheirAlpha)
{
    // Two pixels of four bytes fill a row of 8, already a multiple of four, so there is no
    // padding. The fourth byte of a pixel is its alpha.
    const auto file = BitmapFileBuilder(2, 1, 32).row({ 0x30, 0x20, 0x10, 0xFF, 0x00, 0x00, 0xFF, 0x80 }).build();
    const auto image = makeImage(file);
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.getFormat(), juce::Image::ARGB);
    EXPECT_EQ(image.getPixelAt(0, 0), juce::Colour(0x10, 0x20, 0x30));
    const auto halfRed = image.getPixelAt(1, 0);
    EXPECT_EQ(halfRed.getAlpha(), 0x80);
    // JUCE keeps ARGB pixels multiplied by their alpha. Dividing it out again can round, so red
    // may be off by a little; zero stays zero.
    EXPECT_NEAR(halfRed.getRed(), 0xFF, 2);
    EXPECT_EQ(halfRed.getGreen(), 0);
    EXPECT_EQ(halfRed.getBlue(), 0);
}

TEST(BitmapPath, LeavesTheCallersDataUntouched)
{
    const auto file = BitmapFileBuilder(1, 1, 24).row({ 1, 2, 3 }).build();
    const auto copy = file;
    ASSERT_TRUE(makeImage(file).isValid());
    EXPECT_EQ(file, copy);
}

TEST(BitmapPath, RefusesWhatItCannotRead)
{
    const auto valid = BitmapFileBuilder(3, 2, 24).row(std::vector<uint8_t>(9, 1)).row(std::vector<uint8_t>(9, 2)).build();
    // Proves the base file good, so that a refusal below comes from the one change made to it.
    ASSERT_TRUE(makeImage(valid).isValid());

    // Apart from the changed field the file stays as it was. The missing last byte is row padding,
    // not a pixel, and is still required. Height 3 needs 36 bytes of rows where 24 exist. The huge
    // width times 3 bytes does not fit in 32 bits, so a size computed there would wrap to a
    // smaller one.
    struct
    {
        const char* name;
        std::function<void(std::vector<char>&)> spoil;
    } cases[] = {
        { "signature", [](auto& f) { f[0] = 'X'; } },
        { "bit count 8", [](auto& f) { BitmapFileBuilder::setField16(f, BitmapFileBuilder::BIT_COUNT_OFFSET, 8); } },
        { "bit count 16", [](auto& f) { BitmapFileBuilder::setField16(f, BitmapFileBuilder::BIT_COUNT_OFFSET, 16); } },
        { "width 0", [](auto& f) { BitmapFileBuilder::setField32(f, BitmapFileBuilder::WIDTH_OFFSET, 0); } },
        { "height 0", [](auto& f) { BitmapFileBuilder::setField32(f, BitmapFileBuilder::HEIGHT_OFFSET, 0); } },
        { "negative height", [](auto& f) { BitmapFileBuilder::setField32(f, BitmapFileBuilder::HEIGHT_OFFSET, (uint32_t) -2); } },
        { "last byte missing", [](auto& f) { f.pop_back(); } },
        { "rows beyond data", [](auto& f) { BitmapFileBuilder::setField32(f, BitmapFileBuilder::HEIGHT_OFFSET, 3); } },
        { "huge width", [](auto& f) { BitmapFileBuilder::setField32(f, BitmapFileBuilder::WIDTH_OFFSET, 0x7FFFFFFF); } },
        { "headers cut", [](auto& f) { f.resize(BitmapFileBuilder::HEADERS_SIZE - 1); } },
    };
    for (const auto& c : cases)
    {
        // A fresh copy per case keeps the changes from adding up.
        auto file = valid;
        c.spoil(file);
        EXPECT_FALSE(makeImage(file).isValid()) << c.name;
    }
    EXPECT_FALSE(ImageLoader::makeImage(valid.data(), 0).isValid());
    EXPECT_FALSE(ImageLoader::makeImage(nullptr, 10).isValid());
}
} // namespace
