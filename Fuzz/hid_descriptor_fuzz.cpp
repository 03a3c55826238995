// Feeds arbitrary bytes to the report-descriptor reader, which reads what a
// device sends.  Besides the sanitizers' findings it checks what a result
// promises: collections only from a whole descriptor, each at least two bytes
// of it (a collection and its end).
//
//   build-fuzz/fuzz/hid_descriptor_fuzz -max_total_time=180 /tmp/hid-descriptor-corpus Fuzz/corpus/hid_descriptor
#include "Platform/HidReportDescriptor.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto collections = HidReportDescriptor::topLevelCollections(data, size);
    if (collections.size() * 2 > size)
        std::abort();
    // The same bytes give the same answer: nothing is left over between calls.
    if (HidReportDescriptor::topLevelCollections(data, size) != collections)
        std::abort();
    return 0;
}
