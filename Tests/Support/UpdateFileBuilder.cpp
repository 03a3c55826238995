/*
 * Keeps a description of the file in memory and lays it out as bytes only in build(). The setters
 * change that description and return the builder, so calls chain. Lengths and checksums not set by
 * hand are worked out from the data during build(). The offset methods repeat the record layout
 * that build() writes (header, data, checksum), so the two must change together.
 */
#include "UpdateFileBuilder.h"

#include <algorithm>

namespace
{
constexpr size_t fileHeaderSize = 36;
constexpr size_t segmentHeaderSize = 36;
constexpr size_t checksumSize = 2;

// Lowest byte first: 300 (0x012C) in four bytes becomes 2C 01 00 00.
void putLittleEndian(std::vector<unsigned char>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back((unsigned char) (value >> (8 * i)));
}

// Appends exactly `length` bytes: shorter text is padded with spaces, longer text is cut.
void putText(std::vector<unsigned char>& out, const std::string& text, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        out.push_back(i < text.size() ? (unsigned char) text[i] : (unsigned char) ' ');
}
} // namespace

UpdateFileBuilder::UpdateFileBuilder()
    : m_segments(SEGMENT_COUNT)
{
}

UpdateFileBuilder UpdateFileBuilder::sample()
{
    // At 62 data bytes to a report, 62 and 124 fill their reports exactly, 63 spills one byte into
    // a second, and 0 needs none.
    static const size_t lengths[SEGMENT_COUNT] = { 300, 62, 63, 1, 0, 124, 7, 257 };
    UpdateFileBuilder builder;
    for (int k = 0; k < SEGMENT_COUNT; ++k)
        builder.segment(k, randomData(lengths[k], 1000u + (uint32_t) k));
    return builder;
}

UpdateFileBuilder::Segment& UpdateFileBuilder::at(int k)
{
    // Throws std::out_of_range unless k is 0 to 7; a negative k turns into a huge size_t and
    // throws too.
    return m_segments.at((size_t) k);
}

UpdateFileBuilder& UpdateFileBuilder::version(int number)
{
    // 7 becomes "007"; of a longer number build() writes the first three characters.
    return versionDigits(juce::String::formatted("%03d", number).toStdString());
}

UpdateFileBuilder& UpdateFileBuilder::versionDigits(const std::string& three)
{
    m_versionDigits = three;
    return *this;
}

UpdateFileBuilder& UpdateFileBuilder::segment(int k, std::vector<unsigned char> data, bool write)
{
    // Only data and flag are replaced: a checksum, length or identifier set earlier for this
    // segment stays.
    auto& segment = at(k);
    segment.data = std::move(data);
    segment.writeFlag = write ? 'Y' : 'N';
    return *this;
}

UpdateFileBuilder& UpdateFileBuilder::writeFlag(int k, unsigned char flag)
{
    at(k).writeFlag = flag;
    return *this;
}

UpdateFileBuilder& UpdateFileBuilder::identifier(int k, const std::string& sevenBytes)
{
    at(k).identifier = sevenBytes;
    return *this;
}

UpdateFileBuilder& UpdateFileBuilder::storedCrc(int k, uint16_t crc)
{
    at(k).storedCrc = crc;
    return *this;
}

UpdateFileBuilder& UpdateFileBuilder::declaredLength(int k, uint32_t length)
{
    at(k).declaredLength = length;
    return *this;
}

UpdateFileBuilder& UpdateFileBuilder::flipDataByte(int k, size_t index)
{
    auto& segment = at(k);
    // Taken before the byte changes, or build() would compute a checksum that matches the spoiled
    // data. One already stored is kept, so a second flip does not replace it.
    if (! segment.storedCrc)
        segment.storedCrc = correctCrc(k);
    segment.data.at(index) ^= 0x01;
    return *this;
}

UpdateFileBuilder& UpdateFileBuilder::segmentCount(int count)
{
    m_segmentCount = std::clamp(count, 0, SEGMENT_COUNT);
    return *this;
}

UpdateFileBuilder& UpdateFileBuilder::trailingBytes(std::vector<unsigned char> bytes)
{
    m_trailing = std::move(bytes);
    return *this;
}

UpdateFileBuilder& UpdateFileBuilder::truncateAt(size_t length)
{
    m_truncateAt = length;
    return *this;
}

std::vector<unsigned char> UpdateFileBuilder::build() const
{
    std::vector<unsigned char> out;
    out.reserve(headerOffset(m_segmentCount) + m_trailing.size());

    putText(out, "KVQ-T5 FIRMWARE", 20);
    putText(out, m_versionDigits, 3);
    putText(out, "", fileHeaderSize - 23);

    for (int k = 0; k < m_segmentCount; ++k)
    {
        // The header fields add up to segmentHeaderSize: 7 + 8 + 1 + 4 + 4 + 8 + 4 = 36.
        const auto& segment = m_segments[(size_t) k];
        putText(out, segment.identifier, 7);
        putText(out, "", 8);
        out.push_back(segment.writeFlag);
        putText(out, "", 4);
        putText(out, juce::String::toHexString(0x1000 * k).paddedLeft('0', 4).toUpperCase().toStdString(), 4);
        putText(out, "", 8);
        putLittleEndian(out, segment.declaredLength.value_or((uint32_t) segment.data.size()), 4);
        out.insert(out.end(), segment.data.begin(), segment.data.end());
        putLittleEndian(out, segment.storedCrc.value_or(correctCrc(k)), 2);
    }
    out.insert(out.end(), m_trailing.begin(), m_trailing.end());

    // Only ever shortens: resize() past the end would append zeros.
    if (m_truncateAt && *m_truncateAt < out.size())
        out.resize(*m_truncateAt);
    return out;
}

bool UpdateFileBuilder::writeTo(const juce::File& file) const
{
    const auto bytes = build();
    return file.replaceWithData(bytes.data(), bytes.size());
}

size_t UpdateFileBuilder::headerOffset(int k) const
{
    // Counts the data really held, not declaredLength. In sample(), record 1 starts at 36 + (36 +
    // 300 + 2) = 374.
    size_t offset = fileHeaderSize;
    for (int i = 0; i < k; ++i)
        offset += segmentHeaderSize + m_segments.at((size_t) i).data.size() + checksumSize;
    return offset;
}

size_t UpdateFileBuilder::dataOffset(int k) const
{
    return headerOffset(k) + segmentHeaderSize;
}

size_t UpdateFileBuilder::crcOffset(int k) const
{
    return dataOffset(k) + m_segments.at((size_t) k).data.size();
}

uint32_t UpdateFileBuilder::payloadSize() const
{
    size_t total = m_trailing.size();
    for (int k = 0; k < m_segmentCount; ++k)
        total += m_segments[(size_t) k].data.size();
    return (uint32_t) total;
}

const std::vector<unsigned char>& UpdateFileBuilder::data(int k) const
{
    return m_segments.at((size_t) k).data;
}

uint16_t UpdateFileBuilder::correctCrc(int k) const
{
    const auto& bytes = data(k);
    return bitwiseCrc(bytes.data(), bytes.size());
}

uint16_t UpdateFileBuilder::bitwiseCrc(const unsigned char* data, size_t length)
{
    // Starts at zero and takes the highest bit first, so empty data gives 0 and the single byte
    // 0x01 gives 0x1021.
    uint16_t crc = 0;
    for (size_t i = 0; i < length; ++i)
    {
        crc ^= (uint16_t) (data[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (uint16_t) ((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

std::vector<unsigned char> UpdateFileBuilder::randomData(size_t length, uint32_t seed)
{
    std::vector<unsigned char> bytes(length);
    // The state must not be zero, or every byte would be zero; a 32-bit seed cannot clear the
    // constant's upper half. The same seed gives the same bytes.
    uint64_t state = 0x9E3779B97F4A7C15ull ^ seed;
    for (auto& byte : bytes)
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        byte = (unsigned char) (state >> 24);
    }
    return bytes;
}
