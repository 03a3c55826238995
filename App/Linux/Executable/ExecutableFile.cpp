#include "Platform/ExecutableFile.h"
#include "OutsideText/OutsideText.h"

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
// record of the running executable is the real path then.
juce::File Platform::getExecutableFile()
{
    Dl_info info {};
    link_map* object = nullptr;
    if (dladdr1((void*) &Platform::getExecutableFile, &info, (void**) &object, RTLD_DL_LINKMAP) == 0 || object == nullptr)
        return {};

    const bool isMainProgram = object->l_name == nullptr || object->l_name[0] == '\0';
    const std::string path = isMainProgram ? readSymbolicLink("/proc/self/exe") : std::string(object->l_name);
    if (path.empty() || path[0] != '/')
        return {};
    // A folder whose name is not UTF-8 gets U+FFFD in its place: the update
    // file is then not found beside the program, rather than looked for in
    // a folder that JUCE would misread.
    return juce::File(OutsideText::toString(path));
}

