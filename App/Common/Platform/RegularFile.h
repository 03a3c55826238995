#pragma once

#include "includes/includes.h"
#include "Platform/FilePath.h"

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

    // What others may do with the file while it is open here.  Windows
    // enforces it; Linux has no such lock that would bind root or the
    // file's owner, so there others may always do everything (and a file
    // put in the place of this one is not what this one reads).
    enum class Sharing
    {
        everything,   // read, write, rename and delete it
        readingOnly   // read it; a program that would change, rename or delete it is refused
    };

    // The file open for reading; null when it is missing, is anything but a
    // regular file, or cannot be opened, as when another program has it
    // open for writing and readingOnly is asked for.  (Defined by the
    // platform folder.)
    static std::unique_ptr<RegularFile> open(const FilePath& path, Sharing sharing = Sharing::everything);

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
