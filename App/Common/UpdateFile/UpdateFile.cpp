#include "UpdateFile/UpdateFile.h"
#include "Platform/ExecutableFile.h"

#include <array>

#if defined(__x86_64__)
 #include <immintrin.h>
#endif

namespace
{
//==============================================================================
// CRC-16/XMODEM.  A validation must cost about as much as reading the file,
// which a byte-at-a-time table cannot do for a file of 16 MiB; so blocks of
// 16 bytes are folded with carry-less multiplication where the processor has
// it, and the rest goes eight bytes per step through tables ("slicing by 8").

constexpr uint32_t crcPolynomial = 0x11021; // x^16 + x^12 + x^5 + 1

// Table k holds the CRC of a byte followed by k zero bytes, so that the
// contributions of eight bytes can be looked up independently and combined.
using CrcTables = std::array<std::array<uint16_t, 256>, 8>;

constexpr CrcTables makeCrcTables()
{
    CrcTables tables {};
    for (uint32_t byte = 0; byte < 256; ++byte)
    {
        uint32_t crc = byte << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) != 0 ? (crc << 1) ^ crcPolynomial : crc << 1;
        tables[0][byte] = (uint16_t) crc;
    }
    for (size_t k = 1; k < tables.size(); ++k)
        for (size_t byte = 0; byte < 256; ++byte)
        {
            const uint16_t previous = tables[k - 1][byte];
            tables[k][byte] = (uint16_t) ((previous << 8) ^ tables[0][previous >> 8]);
        }
    return tables;
}

constexpr CrcTables crcTables = makeCrcTables();

// Continues the CRC register `crc` over more bytes.
uint16_t crc16Tables(uint32_t crc, const unsigned char* p, size_t length)
{
    const auto& t = crcTables;
    for (; length >= 8; length -= 8, p += 8)
        crc = t[7][p[0] ^ (crc >> 8)] ^ t[6][p[1] ^ (crc & 0xFF)] ^ t[5][p[2]] ^ t[4][p[3]]
            ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    for (; length > 0; --length, ++p)
        crc = ((crc << 8) & 0xFFFF) ^ t[0][(crc >> 8) ^ *p];
    return (uint16_t) crc;
}

#if defined(__x86_64__)
// Folding: the message is a polynomial, and only its remainder modulo the
// CRC polynomial P matters.  An accumulator of 128 bits that has to move d
// bits further along the message is multiplied by x^d; its upper 64 bits are
// multiplied by x^(d+64) mod P and its lower by x^d mod P instead, which
// keeps the remainder and keeps the accumulator within 128 bits.  The last
// accumulator, taken as a 16-byte message of its own, has the same CRC as
// everything folded into it.
constexpr uint64_t xPowerMod(int n)
{
    uint32_t remainder = 1;
    for (int i = 0; i < n; ++i)
    {
        remainder <<= 1;
        if ((remainder & 0x10000) != 0)
            remainder ^= crcPolynomial;
    }
    return remainder;
}

constexpr long long fold128[2] = { (long long) xPowerMod(128), (long long) xPowerMod(128 + 64) };
constexpr long long fold512[2] = { (long long) xPowerMod(512), (long long) xPowerMod(512 + 64) };
constexpr long long fold1024[2] = { (long long) xPowerMod(1024), (long long) xPowerMod(1024 + 64) };

 #define KVQ_CLMUL_TARGET __attribute__((target("pclmul,ssse3")))
 #define KVQ_WIDE_CLMUL_TARGET __attribute__((target("pclmul,ssse3,avx512f,avx512bw,vpclmulqdq")))

KVQ_CLMUL_TARGET __m128i foldingConstants(const long long (&k)[2])
{
    return _mm_set_epi64x(k[1], k[0]);
}

KVQ_CLMUL_TARGET __m128i byteReversal()
{
    return _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}

// 16 message bytes as one polynomial, the first byte highest.
KVQ_CLMUL_TARGET __m128i loadBlock(const unsigned char* p)
{
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), byteReversal());
}

// acc moved along by the distance of k, plus next.
KVQ_CLMUL_TARGET __m128i fold(__m128i acc, __m128i k, __m128i next)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(acc, k, 0x11), _mm_clmulepi64_si128(acc, k, 0x00)), next);
}

// Folds the remaining whole blocks into total and the last bytes through the tables.
KVQ_CLMUL_TARGET uint16_t finishFolding(__m128i total, const unsigned char* p, size_t length)
{
    const __m128i by128 = foldingConstants(fold128);
    for (; length >= 16; p += 16, length -= 16)
        total = fold(total, by128, loadBlock(p));

    alignas(16) unsigned char block[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(block), _mm_shuffle_epi8(total, byteReversal()));
    return crc16Tables(crc16Tables(0, block, sizeof(block)), p, length);
}

// At least 64 bytes: four accumulators 64 bytes apart keep the multiplier busy.
KVQ_CLMUL_TARGET uint16_t crc16Folding(const unsigned char* p, size_t length)
{
    const __m128i by128 = foldingConstants(fold128);
    const __m128i by512 = foldingConstants(fold512);
    __m128i acc[4] = { loadBlock(p), loadBlock(p + 16), loadBlock(p + 32), loadBlock(p + 48) };
    for (p += 64, length -= 64; length >= 64; p += 64, length -= 64)
        for (int i = 0; i < 4; ++i)
            acc[i] = fold(acc[i], by512, loadBlock(p + 16 * i));
    return finishFolding(fold(fold(fold(acc[0], by128, acc[1]), by128, acc[2]), by128, acc[3]), p, length);
}

// The same four blocks to a register: two accumulators of four blocks each,
// 128 bytes apart, folded into one of four blocks and those into one.
// (Constants are set and lanes stored rather than broadcast and extracted:
// GCC 12 warns about its own intrinsics for those.)
KVQ_WIDE_CLMUL_TARGET __m512i wideFoldingConstants(const long long (&k)[2])
{
    return _mm512_set_epi64(k[1], k[0], k[1], k[0], k[1], k[0], k[1], k[0]);
}

KVQ_WIDE_CLMUL_TARGET __m512i loadBlocks(const unsigned char* p)
{
    const long long byteReversal[2] = { 0x08090A0B0C0D0E0F, 0x0001020304050607 };
    return _mm512_shuffle_epi8(_mm512_loadu_si512(p), wideFoldingConstants(byteReversal));
}

KVQ_WIDE_CLMUL_TARGET __m512i foldBlocks(__m512i acc, __m512i k, __m512i next)
{
    return _mm512_xor_si512(_mm512_xor_si512(_mm512_clmulepi64_epi128(acc, k, 0x11), _mm512_clmulepi64_epi128(acc, k, 0x00)), next);
}

KVQ_WIDE_CLMUL_TARGET uint16_t crc16WideFolding(const unsigned char* p, size_t length)
{
    const __m128i by128 = foldingConstants(fold128);
    const __m512i by512 = wideFoldingConstants(fold512);
    const __m512i by1024 = wideFoldingConstants(fold1024);
    __m512i acc[2] = { loadBlocks(p), loadBlocks(p + 64) };
    for (p += 128, length -= 128; length >= 128; p += 128, length -= 128)
        for (int i = 0; i < 2; ++i)
            acc[i] = foldBlocks(acc[i], by1024, loadBlocks(p + 64 * i));

    alignas(64) __m128i blocks[4];
    _mm512_store_si512(blocks, foldBlocks(acc[0], by512, acc[1]));
    const __m128i total = fold(fold(fold(blocks[0], by128, blocks[1]), by128, blocks[2]), by128, blocks[3]);
    return finishFolding(total, p, length);
}

 #undef KVQ_CLMUL_TARGET
 #undef KVQ_WIDE_CLMUL_TARGET

bool hasCarrylessMultiply()
{
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
    return has;
}

// Not under AddressSanitizer: its stack frames for use-after-return checks
// keep no 64-byte alignment, which the 512-bit values passed through memory
// need (an aligned access faults).  The narrow folding checks the same data.
bool hasWideCarrylessMultiply()
{
#if defined(__SANITIZE_ADDRESS__)
    return false;
#else
    static const bool has = hasCarrylessMultiply() && __builtin_cpu_supports("avx512f")
                         && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("vpclmulqdq");
    return has;
#endif
}
#endif

// The wide folding pays off on longer data; below it, the narrow one and the
// tables take over (which also keeps all three in use wherever the wide one
// runs).
uint16_t crc16(const unsigned char* p, size_t length)
{
#if defined(__x86_64__)
    if (length >= 1024 && hasWideCarrylessMultiply())
        return crc16WideFolding(p, length);
    if (length >= 64 && hasCarrylessMultiply())
        return crc16Folding(p, length);
#endif
    return crc16Tables(0, p, length);
}

uint32_t readLittleEndian32(const unsigned char* p)
{
    return (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24);
}

//==============================================================================
// Reads the open file whole, if it is small enough to be a valid update
// file.  The size is checked before anything is allocated or read, so a huge
// file beside the program costs nothing.
bool readWhole(RegularFile& file, juce::MemoryBlock& bytes)
{
    if (file.identity().size > UpdateFile::MAX_FILE_SIZE)
        return false;

    const auto size = (size_t) file.identity().size;
    bytes.setSize(size, false);
    auto* data = static_cast<char*>(bytes.getData());
    size_t got = 0;
    while (got < size)
    {
        const auto n = file.read(data + got, size - got);
        if (n < 0)
            return false;
        if (n == 0)
            break; // shrunk since it was opened: what was read is the file
        got += (size_t) n;
    }
    bytes.setSize(got);
    return true;
}
} // namespace

//==============================================================================
// In the system's own form of the path: a folder whose name JUCE cannot
// hold is found all the same.
FilePath UpdateFile::locate(const juce::String& name)
{
    if (name.isEmpty() || name.containsChar('/') || name.containsChar(juce::File::getSeparatorChar()))
        return {};
    return Platform::getExecutablePath().sibling(name);
}

int UpdateFile::check(const FilePath& file, const unsigned char* id, int* version, Segments& out, Identity* identity)
{
    if (version != nullptr)
        *version = -1;

    juce::MemoryBlock bytes;
    if (! readFile(file, bytes, identity))
        return 0;
    return checkBytes(static_cast<const unsigned char*>(bytes.getData()), bytes.getSize(), id, version, out);
}

bool UpdateFile::readFile(const FilePath& file, juce::MemoryBlock& bytes, Identity* identity)
{
    bytes.reset();
    const auto opened = RegularFile::open(file);
    if (opened == nullptr)
        return false;
    const bool read = readWhole(*opened, bytes);
    if (! read)
        bytes.reset();
    else if (identity != nullptr)
        *identity = opened->identity();
    return read;
}

std::unique_ptr<RegularFile> UpdateFile::reopen(const FilePath& file, const Identity& identity)
{
    auto opened = RegularFile::open(file, RegularFile::Sharing::readingOnly);
    if (opened == nullptr || opened->identity() != identity)
        return nullptr;
    return opened;
}

bool UpdateFile::readPart(RegularFile& file, juce::int64 offset, void* buffer, size_t size)
{
    if (offset < 0)
        return false;
    for (size_t got = 0; got < size;)
    {
        const auto n = file.readAt(offset + (juce::int64) got, static_cast<char*>(buffer) + got, size - got);
        if (n <= 0)
            return false;
        got += (size_t) n;
    }
    return true;
}

int UpdateFile::checkBytes(const unsigned char* data, size_t length, const unsigned char* id,
                           int* version, Segments& out)
{
    if (version != nullptr)
        *version = -1;
    if (data == nullptr || id == nullptr)
        return 0;

    // The version is taken before the segments are looked at: the caller
    // ignores it unless the whole file turns out valid.
    if (version != nullptr && length >= VERSION_OFFSET + 3)
    {
        const auto* digits = data + VERSION_OFFSET;
        *version = (digits[0] - '0') * 100 + (digits[1] - '0') * 10 + (digits[2] - '0');
    }

    // Every comparison is against the bytes that remain after p, so that no
    // declared length, however large, can move a read outside the data.
    size_t p = FILE_HEADER_SIZE;
    for (int i = 0; i < SEGMENT_COUNT; ++i)
    {
        if (length < p || length - p < (size_t) SEGMENT_HEADER_SIZE)
            return 0;
        const auto* header = data + p;
        if (std::memcmp(header, id, MODEL_ID_LENGTH) != 0)
            return 0;

        out.write[i] = header[WRITE_FLAG_OFFSET] == 'Y';
        const uint32_t size = readLittleEndian32(header + LENGTH_OFFSET);
        out.size[i] = size;
        if (size > MAX_PAYLOAD_SIZE)
            return 0;

        const size_t dataStart = p + SEGMENT_HEADER_SIZE;
        if (length - dataStart < (size_t) size + CHECKSUM_SIZE)
            return 0;
        out.crc[i] = crc16(data + dataStart, size);
        const auto* stored = data + dataStart + size;
        if (out.crc[i] != (uint16_t) (stored[0] | (stored[1] << 8)))
            return 0;

        p = dataStart + size + CHECKSUM_SIZE;
    }

    // Bytes after the last checksum are accepted and count as payload.
    const size_t payload = length - FIXED_SIZE;
    return payload > MAX_PAYLOAD_SIZE ? 0 : (int) payload;
}

uint16_t UpdateFile::calcCRC(const unsigned char* data, int length)
{
    if (data == nullptr || length <= 0)
        return 0;
    return crc16(data, (size_t) length);
}

juce::int64 UpdateFile::segmentDataOffset(const uint32_t (&sizes)[SEGMENT_COUNT], int k)
{
    if (k < 0 || k >= SEGMENT_COUNT)
        return -1;
    juce::int64 offset = FILE_HEADER_SIZE + SEGMENT_HEADER_SIZE;
    for (int i = 0; i < k; ++i)
        offset += (juce::int64) sizes[i] + CHECKSUM_SIZE + SEGMENT_HEADER_SIZE;
    return offset;
}
