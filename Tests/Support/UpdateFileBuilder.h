#pragma once

#include "includes/includes.h"

#include <optional>
#include <string>
#include <vector>

// Builds update files for tests, benchmarks and demos: a version and eight
// segments (data and write flag), with correct checksums unless told
// otherwise, and with ways to spoil them the way real files get spoiled.
// It computes its checksums with a plain bit-by-bit CRC of its own, so that
// it does not share a fault with the program's table-driven one.
//
//     auto bytes = UpdateFileBuilder().version(105).segment(0, data).build();
class UpdateFileBuilder
{
public:
    static constexpr int SEGMENT_COUNT = 8;

    // Version "105", eight empty segments flagged "Y".
    UpdateFileBuilder();

    // Version 105, eight segments of different lengths (0 to a few hundred
    // bytes) of pseudo-random data, all flagged "Y": a typical valid file.
    static UpdateFileBuilder sample();

    UpdateFileBuilder& version(int number);                  // three decimal digits
    UpdateFileBuilder& versionDigits(const std::string& three); // the three bytes as given
    UpdateFileBuilder& segment(int k, std::vector<unsigned char> data, bool write = true);
    UpdateFileBuilder& writeFlag(int k, unsigned char flag); // 'Y' sends; 'y', 'N', ... do not

    // Ways to spoil a file.
    UpdateFileBuilder& identifier(int k, const std::string& sevenBytes);
    UpdateFileBuilder& storedCrc(int k, uint16_t crc);
    UpdateFileBuilder& declaredLength(int k, uint32_t length); // the length field, whatever the data
    UpdateFileBuilder& flipDataByte(int k, size_t index);    // after the checksum was taken
    UpdateFileBuilder& segmentCount(int count);              // records written, 0 to 8
    UpdateFileBuilder& trailingBytes(std::vector<unsigned char> bytes);
    UpdateFileBuilder& truncateAt(size_t length);

    std::vector<unsigned char> build() const;
    bool writeTo(const juce::File& file) const;

    // The layout of what build() produces (before truncation).
    size_t headerOffset(int k) const;
    size_t dataOffset(int k) const;
    size_t crcOffset(int k) const;
    uint32_t payloadSize() const; // data of all segments plus trailing bytes
    const std::vector<unsigned char>& data(int k) const;
    uint16_t correctCrc(int k) const;

    static uint16_t bitwiseCrc(const unsigned char* data, size_t length);
    static std::vector<unsigned char> randomData(size_t length, uint32_t seed);

private:
    struct Segment
    {
        std::vector<unsigned char> data;
        unsigned char writeFlag = 'Y';
        std::string identifier = "KVQ-T5 ";
        std::optional<uint16_t> storedCrc;
        std::optional<uint32_t> declaredLength;
    };

    Segment& at(int k);

    std::string m_versionDigits = "105";
    std::vector<Segment> m_segments;
    int m_segmentCount = SEGMENT_COUNT;
    std::vector<unsigned char> m_trailing;
    std::optional<size_t> m_truncateAt;
};
