#include <gtest/gtest.h>

#include "MainComponent/MainComponent.h"
#include "UpdateFile/UpdateFile.h"

#include <random>

namespace
{
// CRC-16/XMODEM in its augmented bit-by-bit form: a 24-bit register takes
// each byte in its low 8 bits and is shifted 8 times, XORing the polynomial
// moved up 8 bits (plus bit 24, which that clears) whenever bit 24 comes up;
// two bytes' worth of shifts without data follow; the CRC is bits 8 to 23.
uint16_t augmentedCrc(const unsigned char* data, size_t length)
{
    uint32_t reg = 0;
    auto shiftByte = [&reg] {
        for (int bit = 0; bit < 8; ++bit)
        {
            reg <<= 1;
            if ((reg & 0x1000000) != 0)
                reg ^= 0x1102100;
        }
    };
    for (size_t i = 0; i < length; ++i)
    {
        reg |= data[i];
        shiftByte();
    }
    shiftByte();
    shiftByte();
    return (uint16_t) (reg >> 8);
}

const unsigned char checkInput[] = { '1', '2', '3', '4', '5', '6', '7', '8', '9' };

TEST(CalcCrc, CheckValue)
{
    EXPECT_EQ(augmentedCrc(checkInput, 9), 0x31C3);
    EXPECT_EQ(UpdateFile::calcCRC(checkInput, 9), 0x31C3);
    EXPECT_EQ(MainComponent::calcCRC(checkInput, 9), 0x31C3);
}

TEST(CalcCrc, NoDataGivesZero)
{
    EXPECT_EQ(UpdateFile::calcCRC(checkInput, 0), 0);
    EXPECT_EQ(UpdateFile::calcCRC(checkInput, -1), 0);
    EXPECT_EQ(UpdateFile::calcCRC(checkInput, std::numeric_limits<int>::min()), 0);
}

TEST(CalcCrc, MatchesBitByBitReferenceOnRandomData)
{
    // Random lengths and start addresses, so that every tail length and
    // alignment of the eight-byte steps occurs.
    std::mt19937 random(20240229);
    std::vector<unsigned char> buffer(5000);
    for (auto& byte : buffer)
        byte = (unsigned char) random();

    for (int round = 0; round < 2000; ++round)
    {
        const size_t start = random() % 16;
        const size_t length = round < 64 ? (size_t) round : random() % (buffer.size() - start);
        const auto* data = buffer.data() + start;
        ASSERT_EQ(UpdateFile::calcCRC(data, (int) length), augmentedCrc(data, length))
            << "start " << start << ", length " << length;
    }
}
} // namespace
