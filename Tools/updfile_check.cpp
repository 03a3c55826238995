// Checks an update file exactly as the program does at start-up and prints
// its version ("1.05").  The build runs it on the update file it places
// beside the program (KVQ_UPDATE_FILE), so that it never ships one that the
// program would refuse, and the package takes its version from the output.
//
//     updfile_check [--version-file OUT] FILE
//
// Exit status: 0 when the program would take the file, 1 when it would refuse
// it (the reason on standard error), 2 on wrong usage.  OUT receives the
// version only when the file is taken, and is removed otherwise.
#include "UpdateFile/UpdateFile.h"

#include <cstdio>
#include <cstring>

namespace
{
juce::File fromCommandLine(const char* path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(path));
}

// The reason the program would refuse the file, or nothing when it takes it;
// the version it would show goes into *version.
const char* refusal(const juce::File& file, int* version)
{
    juce::MemoryBlock bytes;
    if (! UpdateFile::readFile(file, bytes))
        return "cannot be read: it is missing, not a regular file, or larger than any update";

    UpdateFile::Segments segments;
    const int size = UpdateFile::checkBytes(static_cast<const unsigned char*>(bytes.getData()), bytes.getSize(),
                                            UpdateFile::MODEL_ID, version, segments);
    if (UpdateFile::accepted(size, *version))
        return nullptr;
    if (size == 0)
        return "is not a KVQ-T5 update file: its eight segments are incomplete, lack the model identifier "
               "\"KVQ-T5 \", fail their CRC-16 or hold no data";
    return "has no valid version: its version digits (bytes 20 to 22) give 0 or less";
}
} // namespace

int main(int argc, char** argv)
{
    const char* versionFile = nullptr;
    if (argc == 4 && std::strcmp(argv[1], "--version-file") == 0)
        versionFile = argv[2];
    else if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s [--version-file OUT] FILE\n", argv[0]);
        return 2;
    }
    const char* path = argv[argc - 1];

    int version = -1;
    const char* reason = refusal(fromCommandLine(path), &version);
    if (versionFile != nullptr)
        fromCommandLine(versionFile).deleteFile();
    if (reason != nullptr)
    {
        std::fprintf(stderr, "%s: the program would refuse this update file: it %s.\n", path, reason);
        return 1;
    }

    // As the screens show it: 105 is "1.05".
    const auto text = juce::String::formatted("%d.%02d\n", version / 100, version % 100);
    if (versionFile != nullptr && ! fromCommandLine(versionFile).replaceWithText(text, false, false, "\n"))
    {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], versionFile);
        return 2;
    }
    std::printf("%s", text.toRawUTF8());
    return 0;
}
