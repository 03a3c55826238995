/*
 * Compares file identities field by field; a single difference makes them unequal.
 */
#include "Platform/RegularFile.h"

bool FileIdentity::operator==(const FileIdentity& other) const
{
    return device == other.device && inode == other.inode && size == other.size
        && modifiedSeconds == other.modifiedSeconds && modifiedNanoseconds == other.modifiedNanoseconds;
}
