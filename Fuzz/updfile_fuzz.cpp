// Feeds arbitrary bytes to the update-file validation.  Besides the
// sanitizers' findings it checks what a valid result promises, and the fast
// CRC against a plain bit-by-bit one.
//
//   build-fuzz/fuzz/updfile_fuzz -max_total_time=180 Fuzz/corpus/updfile
#include "UpdateFile/UpdateFile.h"
#include "UpdateFileBuilder.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    UpdateFile::Segments segments;
    int version = 0;
    const int payload = UpdateFile::checkBytes(data, size, UpdateFile::MODEL_ID, &version, segments);

    if (payload < 0 || (uint32_t) payload > UpdateFile::MAX_PAYLOAD_SIZE)
        std::abort();
    if (payload > 0)
    {
        if ((size_t) payload != size - UpdateFile::FIXED_SIZE)
            std::abort();
        uint64_t dataBytes = 0;
        for (int k = 0; k < UpdateFile::SEGMENT_COUNT; ++k)
        {
            const auto offset = UpdateFile::segmentDataOffset(segments.size, k);
            if (UpdateFileBuilder::bitwiseCrc(data + offset, segments.size[k]) != segments.crc[k])
                std::abort();
            dataBytes += segments.size[k];
        }
        if (dataBytes > (uint64_t) payload)
            std::abort();
    }

    const int length = (int) std::min<size_t>(size, 1 << 16);
    if (UpdateFile::calcCRC(data, length) != UpdateFileBuilder::bitwiseCrc(data, (size_t) length))
        std::abort();
    return 0;
}
