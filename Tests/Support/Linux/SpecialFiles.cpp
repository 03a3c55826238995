/*
 * Creates file-system objects that do not behave like ordinary readable files, and reports how
 * much this process has read. A maker that takes whyNot fills it when it fails, so the caller can
 * tell what the system refused. Nothing created here is removed here.
 */
#include "SpecialFiles.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
std::string path(const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

// Must run directly after the failing call, before another one changes errno. It returns false so
// that callers can use it as their own result.
bool failed(const char* what, std::string& whyNot)
{
    whyNot = std::string(what) + ": " + std::strerror(errno);
    return false;
}
} // namespace

bool SpecialFiles::makeDanglingLink(const juce::File& link, std::string& whyNot)
{
    const auto missing = link.getSiblingFile(link.getFileName() + ".missing");
    return ::symlink(path(missing).c_str(), path(link).c_str()) == 0 || failed("symlink", whyNot);
}

bool SpecialFiles::hasPipes(std::string&)
{
    return true;
}

bool SpecialFiles::makePipe(const juce::File& file, std::string& whyNot)
{
    return ::mkfifo(path(file).c_str(), 0600) == 0 || failed("mkfifo", whyNot);
}

bool SpecialFiles::makeSocket(const juce::File& file, std::string& whyNot)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // Equal length is refused too, as the terminating zero needs a byte: with 108 bytes in
    // sun_path, 107 is the longest path.
    if (path(file).size() >= sizeof(address.sun_path))
    {
        whyNot = "the path is too long for a socket address";
        return false;
    }
    std::strncpy(address.sun_path, path(file).c_str(), sizeof(address.sun_path) - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return failed("socket", whyNot);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    // The reason is recorded before close, which could overwrite errno. The socket's file stays in
    // the directory after the descriptor is closed.
    if (!bound)
        failed("bind", whyNot);
    ::close(fd);
    return bound;
}

// The null device through a link: what the program opens is the device.
juce::File SpecialFiles::deviceIn(const juce::File& directory, std::string& whyNot)
{
    const auto link = directory.getChildFile("device.upd");
    if (::symlink("/dev/null", path(link).c_str()) != 0)
    {
        failed("symlink", whyNot);
        return {};
    }
    return link;
}

bool SpecialFiles::makeUnreadable(const juce::File& file, std::string& whyNot)
{
    if (::chmod(path(file).c_str(), 0) != 0)
        return failed("chmod", whyNot);
    // Root opens files regardless of their mode, so only a real attempt shows whether the chmod
    // had an effect.
    const int fd = ::open(path(file).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true;
    ::close(fd);
    whyNot = "this user reads files whatever their permissions (root)";
    return false;
}

bool SpecialFiles::makeSparse(const juce::File& file, juce::int64 length)
{
    const int fd = ::open(path(file).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // Growing a file this way writes no data, so a huge length costs hardly any disk space where
    // the file system supports holes.
    const bool sized = ::ftruncate(fd, (off_t) length) == 0;
    ::close(fd);
    return sized;
}

std::optional<juce::int64> SpecialFiles::bytesReadByProcess()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    // Each line is a key and a number. rchar is a running total that includes reads served from
    // the page cache, so two readings must be compared.
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return std::nullopt;
}
