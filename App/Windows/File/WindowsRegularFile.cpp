#include "Platform/RegularFile.h"
#include "File/LongPath.h"

#include <windows.h>

#include <algorithm>

namespace
{
constexpr int64_t ticksPerSecond = 10000000; // FILETIME counts 100 ns

FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& info)
{
    FileIdentity identity;
    identity.device = info.dwVolumeSerialNumber;
    identity.inode = ((uint64_t) info.nFileIndexHigh << 32) | info.nFileIndexLow;
    identity.size = (int64_t) (((uint64_t) info.nFileSizeHigh << 32) | info.nFileSizeLow);
    const auto written = (int64_t) (((uint64_t) info.ftLastWriteTime.dwHighDateTime << 32)
                                    | info.ftLastWriteTime.dwLowDateTime);
    identity.modifiedSeconds = written / ticksPerSecond;
    identity.modifiedNanoseconds = (written % ticksPerSecond) * 100;
    return identity;
}

// A file on a disk through its handle.
class WindowsRegularFile : public RegularFile
{
public:
    WindowsRegularFile(HANDLE handle, const BY_HANDLE_FILE_INFORMATION& info)
        : m_handle(handle), m_identity(identityOf(info))
    {
    }
    ~WindowsRegularFile() override { ::CloseHandle(m_handle); }

    const FileIdentity& identity() const override { return m_identity; }

    int64_t read(void* buffer, size_t size) override
    {
        DWORD got = 0;
        if (!::ReadFile(m_handle, buffer, chunk(size), &got, nullptr))
            return -1;
        return got;
    }

    int64_t readAt(int64_t offset, void* buffer, size_t size) override
    {
        OVERLAPPED at {};
        at.Offset = (DWORD) ((uint64_t) offset & 0xFFFFFFFFu);
        at.OffsetHigh = (DWORD) ((uint64_t) offset >> 32);
        DWORD got = 0;
        if (!::ReadFile(m_handle, buffer, chunk(size), &got, &at))
            return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
        return got;
    }

private:
    static DWORD chunk(size_t size) { return (DWORD) std::min<size_t>(size, 1u << 30); }

    const HANDLE m_handle;
    const FileIdentity m_identity;
};
} // namespace

// With Sharing::everything others may read, write, rename or delete the
// file meanwhile, as on Linux: a file that is changed or replaced has another
// identity by then.  With Sharing::readingOnly they may only read it, and the
// open fails while another program has it open for writing.  A name that is
// a folder, a device or a pipe is not a disk file and is refused.
std::unique_ptr<RegularFile> RegularFile::open(const FilePath& path, Sharing sharing)
{
    if (path.isEmpty())
        return nullptr;
    const DWORD shareMode = sharing == Sharing::readingOnly ? FILE_SHARE_READ
                                                            : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const HANDLE handle = ::CreateFileW(LongPath::openable(path.native()).c_str(), GENERIC_READ, shareMode, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;

    BY_HANDLE_FILE_INFORMATION info {};
    if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info)
        || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    {
        ::CloseHandle(handle);
        return nullptr;
    }
    return std::make_unique<WindowsRegularFile>(handle, info);
}
