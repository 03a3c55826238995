#include "Platform/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
FileIdentity identityOf(const struct stat& info)
{
    FileIdentity identity;
    identity.device = (uint64_t) info.st_dev;
    identity.inode = (uint64_t) info.st_ino;
    identity.size = (int64_t) info.st_size;
    identity.modifiedSeconds = (int64_t) info.st_mtim.tv_sec;
    identity.modifiedNanoseconds = (int64_t) info.st_mtim.tv_nsec;
    return identity;
}

// A regular file through its descriptor.
class PosixRegularFile : public RegularFile
{
public:
    PosixRegularFile(int fd, const struct stat& info) : m_fd(fd), m_identity(identityOf(info)) {}
    ~PosixRegularFile() override { ::close(m_fd); }

    const FileIdentity& identity() const override { return m_identity; }

    // Only an interrupted call is retried. The result may be less than size, 0 at the end of the
    // file, or negative on an error.
    int64_t read(void* buffer, size_t size) override
    {
        ssize_t n;
        do
            n = ::read(m_fd, buffer, size);
        while (n < 0 && errno == EINTR);
        return n;
    }

    // pread leaves alone the position that read() advances, so the two can be mixed.
    int64_t readAt(int64_t offset, void* buffer, size_t size) override
    {
        ssize_t n;
        do
            n = ::pread(m_fd, buffer, size, (off_t) offset);
        while (n < 0 && errno == EINTR);
        return n;
    }

private:
    const int m_fd;
    const FileIdentity m_identity;
};
} // namespace

// Non-blocking, so that a pipe of that name cannot hold the program at the
// open; only a regular file is read.  Every sharing is the same here.
std::unique_ptr<RegularFile> RegularFile::open(const FilePath& path, Sharing)
{
    if (path.isEmpty())
        return nullptr;
    const int fd = ::open(path.native().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<PosixRegularFile>(fd, info);
}
