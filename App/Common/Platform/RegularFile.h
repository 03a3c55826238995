#pragma once

#include "includes/includes.h"

#include <memory>

// Which file was opened.  Another file put in its place, or the same file
// written to since, has another identity: the device (a volume), the file's
// number on it, its size and the time it was last written.
struct FileIdentity
{
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = -1;
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;

    bool operator==(const FileIdentity& other) const;
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};

// A regular file open for reading, as the program reads its update file.
// Opening never waits (a pipe or a device of that name cannot hold the
// program at the open), and only a regular file is taken.
class RegularFile
{
public:
    virtual ~RegularFile() = default;

    // The file open for reading; null when it is missing, is anything but a
    // regular file, or cannot be opened.  (Defined by the platform folder.)
    static std::unique_ptr<RegularFile> open(const juce::File& file);

    // The identity of the file as it was opened.
    virtual const FileIdentity& identity() const = 0;

    // Reads up to `size` bytes from the current position onwards: the number
    // read, 0 at the end of the file, -1 on an error.
    virtual int64_t read(void* buffer, size_t size) = 0;
    // Reads up to `size` bytes at `offset`: the number read, 0 beyond the
    // end, -1 on an error.  Where read() goes on afterwards is not fixed.
    virtual int64_t readAt(int64_t offset, void* buffer, size_t size) = 0;

protected:
    RegularFile() = default;

private:
    JUCE_DECLARE_NON_COPYABLE(RegularFile)
};
