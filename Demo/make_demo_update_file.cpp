// Writes the demo build's update file: make_demo_update_file OUT
#include "DemoUpdateFile.h"
#include "UpdateFileBuilder.h"

#include <iostream>

// Exits with 2 for wrong usage and 1 when the file cannot be written, so a calling build step can
// tell them apart.
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: make_demo_update_file OUT\n";
        return 2;
    }
    UpdateFileBuilder builder;
    builder.version(DemoUpdateFile::VERSION);
    for (int k = 0; k < DemoUpdateFile::SEGMENT_COUNT; ++k)
        builder.segment(k, UpdateFileBuilder::randomData(DemoUpdateFile::SEGMENT_SIZE, (uint32_t) (k + 1)));
    // A relative OUT is taken from the working directory; an absolute path replaces it.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    if (! builder.writeTo(file))
    {
        std::cerr << "cannot write " << file.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}
