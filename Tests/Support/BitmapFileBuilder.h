#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Builds uncompressed Windows bitmap files (BMP) for the image loader's tests:
// a 14-byte file header, a 40-byte information header and the pixel rows as
// given, in file order (bottom row first), each padded to a multiple of four
// bytes with 0xEE so that a reader ignoring the padding shows wrong pixels.
//
//     auto file = BitmapFileBuilder(3, 2, 24).row({ b, g, r, ... }).row({ ... }).build();
class BitmapFileBuilder
{
public:
    BitmapFileBuilder(int width, int height, int bitCount);

    // The next row's pixel bytes (B, G, R or B, G, R, A per pixel), unpadded.
    BitmapFileBuilder& row(std::vector<uint8_t> pixelBytes);

    std::vector<char> build() const;

    // Header field access, to spoil a built file.
    static void setField16(std::vector<char>& file, int offset, uint16_t value);
    static void setField32(std::vector<char>& file, int offset, uint32_t value);

    static constexpr int WIDTH_OFFSET = 18;
    static constexpr int HEIGHT_OFFSET = 22;
    static constexpr int BIT_COUNT_OFFSET = 28;
    static constexpr int HEADERS_SIZE = 54;

private:
    int m_width;
    int m_height;
    int m_bitCount;
    std::vector<std::vector<uint8_t>> m_rows;
};
