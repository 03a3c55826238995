#pragma once

#include "includes/includes.h"

#include <optional>
#include <string>

// What a reader of files meets besides plain readable files, made the way the
// platform allows: names that are no regular file, a file this user may not
// read, a huge file that costs no disk.  A maker that cannot make its thing
// here (the platform has no such thing, or this machine does not let a test
// make it) returns false, or an empty juce::File, and puts the reason in
// `whyNot`, for the test to skip with.
namespace SpecialFiles
{
// A symbolic link at `link` to a file that does not exist.
bool makeDanglingLink(const juce::File& link, std::string& whyNot);
// Whether the platform has named pipes (FIFOs) at names in folders.
bool hasPipes(std::string& whyNot);
// A named pipe at `file`: opening it for reading waits for a writer.
bool makePipe(const juce::File& file, std::string& whyNot);
// A local socket bound at `file`, which cannot be opened as a file.
bool makeSocket(const juce::File& file, std::string& whyNot);
// A name in `directory` at which a device answers instead of a file.
juce::File deviceIn(const juce::File& directory, std::string& whyNot);
// Takes the right to read the existing `file` from this user.  Fails where
// this user reads the file anyway (as root does on Linux).
bool makeUnreadable(const juce::File& file, std::string& whyNot);

// A file of `length` bytes, all zero, that takes (almost) no disk space.
bool makeSparse(const juce::File& file, juce::int64 length);

// The bytes this process has read from files so far, as the system counts
// them; nothing where the system keeps no such count.
std::optional<juce::int64> bytesReadByProcess();
} // namespace SpecialFiles
