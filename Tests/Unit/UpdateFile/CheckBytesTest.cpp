/*
 * Builds update files in memory with UpdateFileBuilder, alters them and compares what
 * UpdateFile::checkBytes returns and fills in with what the builder knows about the same file. The
 * table from checkCases feeds the one parameterised test: a case makes a builder, which then
 * supplies both the bytes and the expected sizes and checksums. Plain tests after it cover
 * truncation, omitted arguments, byte order and what a refused file leaves in the segments. The
 * PayloadLimit tests step across the 24-bit limit on the payload.
 */
#include <gtest/gtest.h>

#include "UpdateFile/UpdateFile.h"
#include "UpdateFileBuilder.h"

#include <functional>

namespace
{
struct CheckCase
{
    // Ends up in the test's name, so it must be unique in the table and hold only letters, digits
    // and underscores, as GoogleTest demands.
    std::string name;
    std::function<UpdateFileBuilder()> make;
    bool valid;               // valid: the payload size is returned, else 0
    int version = 105;        // what the version out-parameter holds afterwards
    unsigned writeMask = 0xFF; // segments flagged to be sent, bit k for segment k
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

int checkBytes(const std::vector<unsigned char>& bytes, int* version, UpdateFile::Segments& segments)
{
    // A copy of exactly the file's length, so that a read past its end is a
    // read past the allocation (which AddressSanitizer reports).
    std::unique_ptr<unsigned char[]> copy(new unsigned char[bytes.size()]);
    // For an empty vector the array has no elements but its pointer is still not null, so length 0
    // in the truncation test means an empty file.
    std::copy(bytes.begin(), bytes.end(), copy.get());
    return UpdateFile::checkBytes(copy.get(), bytes.size(), UpdateFile::MODEL_ID, version, segments);
}

// The cast drops what the left shift moves above bit 15: 0x31C3 becomes 0x31C331, then 0xC331.
uint16_t swapBytes(uint16_t value) { return (uint16_t) ((value << 8) | (value >> 8)); }

std::vector<CheckCase> checkCases()
{
    using B = UpdateFileBuilder;
    // Invalid cases keep the default version of 105, so the version has to be stored before the
    // segments are judged. The digits are not range-checked: in "1:5" the colon lies 10 above '0',
    // which gives 100 + 100 + 5 = 205. The mask 0xDB is 0xFF without bit 2 (4) and bit 5 (32),
    // because neither 'y' nor 'N' marks a segment for sending.
    std::vector<CheckCase> cases = {
        { "Valid", [] { return B::sample(); }, true },
        { "VersionDigitsZero", [] { return B::sample().versionDigits("000"); }, true, 0 },
        { "VersionDigitsNotChecked", [] { return B::sample().versionDigits("1:5"); }, true, 205 },
        { "AllLengthsZero", [] { return B(); }, true },
        { "LowerCaseYAndNAreNotSent", [] { return B::sample().writeFlag(2, 'y').writeFlag(5, 'N'); }, true, 105, 0xDB },
        { "TrailingBytesCount", [] { return B::sample().trailingBytes(B::randomData(21, 7)); }, true },
        { "SevenSegments", [] { return B::sample().segmentCount(7); }, false },
        { "SevenSegmentsAndTrailingBytes", [] { return B::sample().segmentCount(7).trailingBytes(std::vector<unsigned char>(300, 0)); }, false },
        { "NoSegments", [] { return B().segmentCount(0); }, false },
        { "IdentifierOfOtherModel", [] { return B::sample().identifier(0, "KVQ-T6 "); }, false },
        { "IdentifierInLowerCase", [] { return B::sample().identifier(7, "kvq-t5 "); }, false },
        { "IdentifierWithoutSpace", [] { return B::sample().identifier(3, std::string("KVQ-T5\0", 7)); }, false },
        { "StoredCrcWrong", [] { auto b = B::sample(); return b.storedCrc(3, (uint16_t) (b.correctCrc(3) ^ 1)); }, false },
        { "StoredCrcBigEndian", [] { auto b = B::sample(); return b.storedCrc(0, swapBytes(b.correctCrc(0))); }, false },
        { "LengthAllOnes", [] { return B::sample().declaredLength(0, 0xFFFFFFFF); }, false },
        { "LengthAllOnesInLastSegment", [] { return B::sample().declaredLength(7, 0xFFFFFFFF); }, false },
        { "LengthAboveLimit", [] { return B::sample().declaredLength(2, 0x1000000); }, false },
        { "LengthOneByteTooLong", [] { auto b = B::sample(); return b.declaredLength(7, (uint32_t) b.data(7).size() + 1); }, false },
        { "LengthOneByteTooShort", [] { auto b = B::sample(); return b.declaredLength(0, (uint32_t) b.data(0).size() - 1); }, false },
    };
    // Segments without data have no byte to flip and are skipped. The flag alternates so that a
    // wrong checksum must be caught in segments marked N as well as in those marked Y. k is
    // captured by value because the function runs after the loop has ended.
    for (int k = 0; k < UpdateFileBuilder::SEGMENT_COUNT; ++k)
        if (! B::sample().data(k).empty())
            cases.push_back({ "DataByteChangedInSegment" + std::to_string(k),
                              [k] { return B::sample().writeFlag(k, k % 2 == 0 ? 'N' : 'Y').flipDataByte(k, 0); }, false });
    return cases;
}

class CheckBytes : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckBytes, ValidatesTheFile)
{
    const auto& c = GetParam();
    const auto builder = c.make();
    UpdateFile::Segments segments;
    int version = 0;

    const int size = checkBytes(builder.build(), &version, segments);

    EXPECT_EQ(size, c.valid ? (int) builder.payloadSize() : 0);
    EXPECT_EQ(version, c.version);
    if (! c.valid)
        return;
    for (int k = 0; k < UpdateFile::SEGMENT_COUNT; ++k)
    {
        SCOPED_TRACE("segment " + std::to_string(k));
        EXPECT_EQ(segments.size[k], builder.data(k).size());
        EXPECT_EQ(segments.crc[k], builder.correctCrc(k));
        EXPECT_EQ(segments.write[k], ((c.writeMask >> k) & 1) != 0);
    }
}

INSTANTIATE_TEST_SUITE_P(UpdateFile, CheckBytes, ::testing::ValuesIn(checkCases()),
                         [](const auto& info) { return info.param.name; });

TEST(CheckBytes, EveryTruncationIsInvalid)
{
    // Cut anywhere: in the file header, a segment header, data or a checksum.
    const auto bytes = UpdateFileBuilder::sample().build();
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        SCOPED_TRACE("length " + std::to_string(length));
        UpdateFile::Segments segments;
        int version = 0;
        EXPECT_EQ(checkBytes({ bytes.begin(), bytes.begin() + (long) length }, &version, segments), 0);
        EXPECT_EQ(version, length >= 23 ? 105 : -1); // set once the digits are there
    }
}

TEST(CheckBytes, VersionMayBeOmittedAndIdIsRequired)
{
    const auto bytes = UpdateFileBuilder::sample().build();
    UpdateFile::Segments segments;
    EXPECT_EQ(UpdateFile::checkBytes(bytes.data(), bytes.size(), UpdateFile::MODEL_ID, nullptr, segments),
              (int) UpdateFileBuilder::sample().payloadSize());
    // The bytes are the ones just accepted, so this 0 can only come from the missing model ID.
    EXPECT_EQ(UpdateFile::checkBytes(bytes.data(), bytes.size(), nullptr, nullptr, segments), 0);
}

TEST(CheckBytes, CheckValueSegmentIsStoredLowByteFirst)
{
    const std::string text = "123456789";
    const auto builder = UpdateFileBuilder::sample().segment(2, { text.begin(), text.end() });
    const auto bytes = builder.build();
    // The order is pinned in the file's bytes first; otherwise a builder and a check that both had
    // the two bytes the wrong way round would agree with each other.
    ASSERT_EQ(bytes[builder.crcOffset(2)], 0xC3);
    ASSERT_EQ(bytes[builder.crcOffset(2) + 1], 0x31);

    UpdateFile::Segments segments;
    EXPECT_EQ(checkBytes(bytes, nullptr, segments), (int) builder.payloadSize());
    EXPECT_EQ(segments.crc[2], 0x31C3);
    EXPECT_EQ(segments.size[2], 9u);
}

// Segments are filled in one after another and not cleared on failure: with the identifier of
// segment 3 wrong, 0 to 2 still hold their sizes and checksums. A caller therefore has to go by
// the return value, not by the contents of the structure.
TEST(CheckBytes, SegmentsCheckedBeforeAFailureKeepTheirValues)
{
    const auto builder = UpdateFileBuilder::sample().identifier(3, "XXXXXXX");
    UpdateFile::Segments segments;
    ASSERT_EQ(checkBytes(builder.build(), nullptr, segments), 0);
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ(segments.size[k], builder.data(k).size());
        EXPECT_EQ(segments.crc[k], builder.correctCrc(k));
    }
}

// The start report carries the total and each segment in 24 bits.
class PayloadLimit : public ::testing::Test
{
protected:
    static constexpr uint32_t limit = UpdateFile::MAX_PAYLOAD_SIZE; // 2^24 - 1

    static int check(const UpdateFileBuilder& builder)
    {
        UpdateFile::Segments segments;
        return checkBytes(builder.build(), nullptr, segments);
    }
};

TEST_F(PayloadLimit, LargestDescribableTotalIsValid)
{
    EXPECT_EQ(check(UpdateFileBuilder().segment(5, UpdateFileBuilder::randomData(limit, 1))), (int) limit);
}

TEST_F(PayloadLimit, SegmentOf2To24BytesIsInvalid)
{
    EXPECT_EQ(check(UpdateFileBuilder().segment(5, UpdateFileBuilder::randomData(limit + 1, 1))), 0);
}

TEST_F(PayloadLimit, TotalOf2To24BytesIsInvalid)
{
    // Halving 16777215 rounds down to 8388607. Two such segments make 16777214, and the two
    // trailing bytes bring the total to 16777216, one above the limit, so the refusal depends on
    // the trailing bytes being counted.
    const auto half = UpdateFileBuilder::randomData(limit / 2, 2);
    EXPECT_EQ(check(UpdateFileBuilder().segment(0, half).segment(1, half).trailingBytes({ 0, 0 })), 0);
}
} // namespace
