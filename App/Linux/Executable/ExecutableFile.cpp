#include "Platform/ExecutableFile.h"

#include <dlfcn.h>
#include <link.h>
#include <string>
#include <unistd.h>

namespace
{
std::string readSymbolicLink(const char* path)
{
    char buffer[4096];
    const auto length = ::readlink(path, buffer, sizeof(buffer));
    if (length <= 0 || (size_t) length >= sizeof(buffer))
        return {};
    return std::string(buffer, (size_t) length);
}
} // namespace

// The file that holds this code, as the dynamic loader knows it.  For the
// main program the loader keeps only argv[0], which may be a bare name found
// through PATH or relative to a working directory since left; the kernel's
// record of the running executable is the real path then.  Its bytes are
// kept as they are: the update file beside the program is found also in a
// folder whose name is not UTF-8.
FilePath Platform::getExecutablePath()
{
    Dl_info info {};
    link_map* object = nullptr;
    if (dladdr1((void*) &Platform::getExecutablePath, &info, (void**) &object, RTLD_DL_LINKMAP) == 0 || object == nullptr)
        return {};

    const bool isMainProgram = object->l_name == nullptr || object->l_name[0] == '\0';
    const std::string path = isMainProgram ? readSymbolicLink("/proc/self/exe") : std::string(object->l_name);
    if (path.empty() || path[0] != '/')
        return {};
    return FilePath(path);
}
