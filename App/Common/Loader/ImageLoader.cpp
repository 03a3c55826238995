#include "Loader/ImageLoader.h"

ImageLoader* ImageLoader::m_pinstance = nullptr;

namespace
{
// An uncompressed Windows bitmap: a 14-byte file header and a 40-byte
// information header, little-endian, then the pixel rows bottom-up, each
// padded to a multiple of 4 bytes, pixels stored B, G, R (, A).
constexpr int BMP_SIGNATURE_OFFSET = 0;
constexpr int BMP_WIDTH_OFFSET = 18;
constexpr int BMP_HEIGHT_OFFSET = 22;
constexpr int BMP_BIT_COUNT_OFFSET = 28;
constexpr int BMP_PIXELS_OFFSET = 54;

int IsLittleEndian()
{
    const short probe = 1;
    return *reinterpret_cast<const char*>(&probe) == 1 ? 1 : 0;
}

short LittleEndian16(short v)
{
    if (IsLittleEndian())
        return v;
    const auto u = (uint16_t) v;
    return (short) (uint16_t) ((u << 8) | (u >> 8));
}

long LittleEndian32(long v)
{
    if (IsLittleEndian())
        return v;
    const auto u = (uint32_t) v;
    return (long) (int32_t) ((u << 24) | ((u & 0xff00u) << 8) | ((u >> 8) & 0xff00u) | (u >> 24));
}

// Reverses the n bytes at p in place.
void ByteShift(char* p, int n)
{
    for (int i = 0; i < n / 2; ++i)
        std::swap(p[i], p[n - 1 - i]);
}

int readField16(const char* data, int offset)
{
    int16_t field;
    std::memcpy(&field, data + offset, sizeof field);
    return LittleEndian16(field);
}

int readField32(const char* data, int offset)
{
    int32_t field;
    std::memcpy(&field, data + offset, sizeof field);
    return (int32_t) LittleEndian32(field);
}

juce::Colour colourOf(const char* pixel, int bytesPerPixel)
{
    const auto* p = reinterpret_cast<const uint8_t*>(pixel);
    if (bytesPerPixel == 3)
        return juce::Colour(p[0], p[1], p[2]);       // R, G, B
    return juce::Colour(p[1], p[2], p[3], p[0]);     // A, R, G, B
}

// Turns one file row into image row y: each pixel's bytes reversed in place
// (B, G, R becomes R, G, B; B, G, R, A becomes A, R, G, B), then stored.
void copyRow(char* row, int width, int bytesPerPixel, juce::Image::BitmapData& bitmap, int y)
{
    for (int x = 0; x < width; ++x)
    {
        char* pixel = row + x * bytesPerPixel;
        ByteShift(pixel, bytesPerPixel);
        bitmap.setPixelColour(x, y, colourOf(pixel, bytesPerPixel));
    }
}

// Images made here join JUCE's image cache, to be released through it like
// the ones it decodes itself.  The cache finds decoded images by their data's
// address, so these keys are negative: never an address, and unique per load.
juce::int64 nextBitmapCacheKey()
{
    static std::atomic<juce::int64> loads { 0 };
    return -++loads;
}

// The bitmap path.  Besides the signature, bit count and non-zero size, the
// size must be positive and the pixel rows must lie within the data: a
// malformed header yields no image instead of a read past the data.
juce::Image makeBitmap(const char* data, int length)
{
    if (length < BMP_PIXELS_OFFSET)
        return {};
    std::vector<char> buffer(data, data + length);
    if (buffer[BMP_SIGNATURE_OFFSET] != 'B' || buffer[BMP_SIGNATURE_OFFSET + 1] != 'M')
        return {};
    const int bitCount = readField16(buffer.data(), BMP_BIT_COUNT_OFFSET);
    if (bitCount != 24 && bitCount != 32)
        return {};
    const int width = readField32(buffer.data(), BMP_WIDTH_OFFSET);
    const int height = readField32(buffer.data(), BMP_HEIGHT_OFFSET);
    if (width <= 0 || height <= 0)
        return {};

    const int bytesPerPixel = bitCount / 8;
    const juce::int64 stride = ((juce::int64) width * bytesPerPixel + 3) / 4 * 4;
    if (BMP_PIXELS_OFFSET + stride * height > length)
        return {};

    juce::Image image(bitCount == 24 ? juce::Image::RGB : juce::Image::ARGB, width, height, true);
    {
        juce::Image::BitmapData bitmap(image, juce::Image::BitmapData::writeOnly);
        for (int i = 0; i < height; ++i)
            copyRow(buffer.data() + BMP_PIXELS_OFFSET + stride * i, width, bytesPerPixel, bitmap, height - 1 - i);
    }
    juce::ImageCache::addImageToCache(image, nextBitmapCacheKey());
    return image;
}
} // namespace

juce::Image ImageLoader::makeImage(const char* data, int length)
{
    if (data == nullptr || length <= 0)
        return {};
    auto image = juce::ImageCache::getFromMemory(data, length);
    if (image.isValid())
        return image;
    return makeBitmap(data, length);
}

ImageLoader::ImageLoader()
{
    for (unsigned int index = 0; index < IMAGE_COUNT; ++index)
        Load(index, &m_pImage[index]);
}

// Each image goes back to JUCE's image cache, which frees it once no one
// else holds it.
ImageLoader::~ImageLoader()
{
    for (auto*& image : m_pImage)
    {
        delete image;
        image = nullptr;
    }
}

void ImageLoader::Load(unsigned int index, juce::Image** out)
{
    *out = nullptr;
    if (index >= IMAGE_COUNT)
        return;
    const auto image = makeImage(*pimageList[index].m_ppointer, *pimageList[index].m_plength);
    if (image.isValid())
        *out = new juce::Image(image);
}

void ImageLoader::createInstance()
{
    if (m_pinstance == nullptr)
        m_pinstance = new ImageLoader();
}

ImageLoader* ImageLoader::getInstance()
{
    if (m_pinstance == nullptr)
        createInstance();
    return m_pinstance;
}

void ImageLoader::releaseInstance()
{
    delete m_pinstance;
    m_pinstance = nullptr;
}

juce::Image* ImageLoader::getImage(unsigned int index)
{
    return index < IMAGE_COUNT ? m_pImage[index] : nullptr;
}
