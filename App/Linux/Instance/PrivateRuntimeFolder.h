#pragma once

#include <string>

// A folder of the program's own inside the user's runtime folder
// ($XDG_RUNTIME_DIR, normally /run/user/<uid>: a tmpfs that only the user
// may enter, emptied at logout).
//
// The runtime folder is used only when it really is this user's private
// one: a directory owned by the effective uid that neither group nor others
// may enter.  After `su` or `sudo` the variable may still name the other
// user's folder; such a folder is refused.  The program's folder inside is
// created with mode 0700, or made so if it is ours with a wider mode; one
// that is a symbolic link or another owner's is refused.  Everything is
// checked on the descriptors that are then used, so nothing can be swapped
// in between.
class PrivateRuntimeFolder
{
public:
    // The descriptor of folder `name` in runtimeFolder (the caller closes
    // it), or -1 when either is not private to this user.
    static int open(const std::string& runtimeFolder, const std::string& name);

    // Whether the open directory is owned by the effective uid and closed to
    // group and others.
    static bool isPrivate(int folder);
};
