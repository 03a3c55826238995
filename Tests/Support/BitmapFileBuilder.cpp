/*
 * Collects pixel rows and turns them into a BMP file in memory; build appends the rows behind
 * zeroed headers and then fills in the header fields, since two of them depend on the final size.
 */
#include "BitmapFileBuilder.h"

BitmapFileBuilder::BitmapFileBuilder(int width, int height, int bitCount)
    : m_width(width), m_height(height), m_bitCount(bitCount)
{
}

BitmapFileBuilder& BitmapFileBuilder::row(std::vector<uint8_t> pixelBytes)
{
    m_rows.push_back(std::move(pixelBytes));
    return *this;
}

std::vector<char> BitmapFileBuilder::build() const
{
    // Fields not set below stay zero, among them the compression field, which marks the pixels as
    // uncompressed.
    std::vector<char> file(HEADERS_SIZE, 0);
    file[0] = 'B';
    file[1] = 'M';
    for (const auto& pixels : m_rows)
    {
        file.insert(file.end(), pixels.begin(), pixels.end());
        // Three 24-bit pixels take 9 bytes, so three are added to reach 12.
        for (size_t padding = pixels.size(); padding % 4 != 0; ++padding)
            file.push_back((char) 0xEE);
    }
    setField32(file, 2, (uint32_t) file.size());      // file size
    setField32(file, 10, HEADERS_SIZE);               // offset of the pixels
    setField32(file, 14, 40);                         // information header size
    setField32(file, WIDTH_OFFSET, (uint32_t) m_width);
    setField32(file, HEIGHT_OFFSET, (uint32_t) m_height);
    setField16(file, 26, 1);                          // planes
    setField16(file, BIT_COUNT_OFFSET, (uint16_t) m_bitCount);
    setField32(file, 34, (uint32_t) (file.size() - HEADERS_SIZE)); // image size
    return file;
}

void BitmapFileBuilder::setField16(std::vector<char>& file, int offset, uint16_t value)
{
    // Lowest byte first, whatever the host's byte order.
    for (int i = 0; i < 2; ++i)
        file[(size_t) (offset + i)] = (char) (value >> (8 * i));
}

void BitmapFileBuilder::setField32(std::vector<char>& file, int offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        file[(size_t) (offset + i)] = (char) (value >> (8 * i));
}
