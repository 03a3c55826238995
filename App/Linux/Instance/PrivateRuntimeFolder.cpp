#include "Instance/PrivateRuntimeFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool PrivateRuntimeFolder::isPrivate(int folder)
{
    struct stat info {};
    return ::fstat(folder, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
        && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

int PrivateRuntimeFolder::open(const std::string& runtimeFolder, const std::string& name)
{
    if (runtimeFolder.empty() || runtimeFolder[0] != '/' || name.empty() || name == "." || name == ".."
        || name.find('/') != std::string::npos)
        return -1;

    // The runtime folder may be reached through a link; what counts is the
    // directory that is actually opened.
    const int runtime = ::open(runtimeFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (runtime < 0)
        return -1;
    int folder = -1;
    if (isPrivate(runtime) && (::mkdirat(runtime, name.c_str(), 0700) == 0 || errno == EEXIST))
        folder = ::openat(runtime, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(runtime);
    if (folder < 0)
        return -1;

    // Nobody but this user (or root) can have made it wider inside a
    // private runtime folder: narrowing it is safe.
    struct stat info {};
    const bool ours = ::fstat(folder, &info) == 0 && info.st_uid == ::geteuid();
    if (ours && (info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        ::fchmod(folder, 0700);
    if (!ours || !isPrivate(folder))
    {
        ::close(folder);
        return -1;
    }
    return folder;
}
