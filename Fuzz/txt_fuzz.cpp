// Feeds arbitrary bytes to the text-resource parser as a resource, once per
// section flag.  Like every embedded resource, the bytes are followed by a
// zero byte that their length does not count.
//
// From the repository, after building with clang (see Fuzz/CMakeLists.txt),
// with a scratch corpus first and the seeds after it:
//
//     mkdir -p build-fuzz-txt/corpus-txt
//     build-fuzz-txt/fuzz/txt_fuzz -dict=Fuzz/txt_fuzz.dict -max_total_time=180 build-fuzz-txt/corpus-txt Fuzz/corpus/txt App/Binary/Resources
#include "Loader/TxtLoader.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;
    std::vector<char> text(data, data + size);
    text.push_back(0);
    const char* pointer = text.data();
    const int length = (int) size;

    for (FlgTable flag : { FLG_NONE, FLG_FONT_MAC, FLG_LANG, FLG_STR })
    {
        juce::String out[STR_COUNT];
        TxtLoader::Load(&pointer, &length, flag, out, STR_COUNT);
        for (const auto& value : out)
            if (value.length() >= TxtLoader::LINE_SIZE || (flag == FLG_NONE && value.isNotEmpty()))
                std::abort();  // longer than a line, or collected for no section
    }
    return 0;
}
