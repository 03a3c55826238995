// Writes the seed corpus of the update-file fuzz target: a few small update
// files, valid ones and near misses, so that the fuzzer starts from the
// format instead of having to discover the identifier and the checksums.
//
//   build/tools/updfile_seeds Fuzz/corpus/updfile
#include "UpdateFileBuilder.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <directory>\n", argv[0]);
        return 2;
    }
    const juce::File directory = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    if (! directory.createDirectory())
        return 1;

    const std::string checkInput = "123456789";
    std::vector<unsigned char> counting;
    for (int i = 0; i < 40; ++i)
        counting.push_back((unsigned char) i);

    UpdateFileBuilder small;
    for (int k = 0; k < UpdateFileBuilder::SEGMENT_COUNT; ++k)
        small.segment(k, UpdateFileBuilder::randomData((size_t) k * 3, (uint32_t) k), k != 5);

    const std::pair<const char*, UpdateFileBuilder> seeds[] = {
        { "valid_sample.upd", UpdateFileBuilder::sample() },
        { "valid_small.upd", small },
        { "empty_segments.upd", UpdateFileBuilder() },
        { "check_value_trailing.upd", UpdateFileBuilder().segment(0, { checkInput.begin(), checkInput.end() })
                                                         .segment(7, counting).trailingBytes({ 1, 2, 3 }) },
        { "seven_segments.upd", UpdateFileBuilder(small).segmentCount(7) },
    };
    for (const auto& [name, builder] : seeds)
        if (! builder.writeTo(directory.getChildFile(name)))
            return 1;
    return 0;
}
