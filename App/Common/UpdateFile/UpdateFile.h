#pragma once

#include "includes/includes.h"
#include "Platform/RegularFile.h"

// The update file: its name and place, its layout and its validation.
//
// The file is a 36-byte file header (the version as three ASCII digits at
// bytes 20..22) followed by exactly eight segment records, each a 36-byte
// segment header (model identifier at 0, write flag at 15, data length N as
// unsigned 32-bit little-endian at 32), N data bytes and their CRC-16/XMODEM,
// low byte first.  A well-formed file is 340 bytes plus the data.
//
// Only static operations: the results go wherever the caller keeps them, and
// the parser runs on bytes in memory so that it can be fuzzed.
class UpdateFile
{
public:
    static constexpr const char* UPDATE_FILE_NAME = "KVQ-T5_UP.upd";
    static constexpr int MODEL_ID_LENGTH = 7;
    static constexpr unsigned char MODEL_ID[MODEL_ID_LENGTH + 1] = "KVQ-T5 ";

    static constexpr int SEGMENT_COUNT = 8;
    static constexpr int FILE_HEADER_SIZE = 36;
    static constexpr int VERSION_OFFSET = 20;
    static constexpr int SEGMENT_HEADER_SIZE = 36;
    static constexpr int WRITE_FLAG_OFFSET = 15;
    static constexpr int LENGTH_OFFSET = 32;
    static constexpr int CHECKSUM_SIZE = 2;
    static constexpr int FIXED_SIZE = FILE_HEADER_SIZE + SEGMENT_COUNT * (SEGMENT_HEADER_SIZE + CHECKSUM_SIZE);

    // The start report describes the total and every segment in 24 bits, so
    // nothing larger can be sent: such a file is refused as invalid.
    static constexpr uint32_t MAX_PAYLOAD_SIZE = 0xFFFFFF;
    static constexpr juce::int64 MAX_FILE_SIZE = FIXED_SIZE + (juce::int64) MAX_PAYLOAD_SIZE;

    struct Segments
    {
        uint32_t size[SEGMENT_COUNT] {};
        uint16_t crc[SEGMENT_COUNT] {};
        bool write[SEGMENT_COUNT] {};
    };

    // Which file was read: a file put in its place, or changed since, has
    // another identity.
    using Identity = FileIdentity;

    // The file of that name in the directory of the program's own executable
    // file, and nowhere else; empty when that path is unknown.
    static FilePath locate(const juce::String& name);

    // Validates the file.  Returns the payload size (file length - 340) when
    // it is valid, else 0.  *version (if given) is -1, or the number of the
    // version digits once the file is known to hold them.  The segments are
    // filled one by one as they are examined.
    static int check(const FilePath& file, const unsigned char* id, int* version, Segments& out,
                     Identity* identity = nullptr);

    // The same validation on bytes already in memory.
    static int checkBytes(const unsigned char* data, size_t length, const unsigned char* id,
                          int* version, Segments& out);

    // Whether the program takes a file that check() or checkBytes() gave
    // this size and version: a file whose segments hold no data, or whose
    // version digits give 0 or less, is refused like a broken one.
    static bool accepted(int payloadSize, int version) { return payloadSize > 0 && version > 0; }

    // Reads a whole regular file of at most MAX_FILE_SIZE bytes.  Anything
    // else (missing, a directory, a pipe, unopenable, too large) gives false
    // and an empty block, without reading it.
    static bool readFile(const FilePath& file, juce::MemoryBlock& bytes, Identity* identity = nullptr);

    // The file opened again for a transfer, only if it is still the file of
    // that identity (else null), and held so while it stays open: no other
    // program may write, rename or delete it where the system allows such a
    // hold (Windows), and elsewhere a file put in its place is not this one.
    static std::unique_ptr<RegularFile> reopen(const FilePath& file, const Identity& identity);

    // Reads `size` bytes at `offset` of the open file; false when fewer bytes
    // are there, or on an error.
    static bool readPart(RegularFile& file, juce::int64 offset, void* buffer, size_t size);

    // CRC-16/XMODEM: polynomial 0x1021, initial value 0, no reflection, no
    // final XOR.  A length of 0 or less gives 0.
    static uint16_t calcCRC(const unsigned char* data, int length);

    // Where segment k's data start in the file (72 for the first), or -1 for
    // a k outside 0..7.
    static juce::int64 segmentDataOffset(const uint32_t (&sizes)[SEGMENT_COUNT], int k);
};
