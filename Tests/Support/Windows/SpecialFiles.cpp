#include "SpecialFiles.h"

#include <winsock2.h>
#include <afunix.h>
#include <windows.h>
#include <aclapi.h>
#include <winioctl.h>

#include <cstring>
#include <vector>

namespace
{
std::wstring path(const juce::File& file)
{
    return file.getFullPathName().toWideCharPointer();
}

bool failed(const char* what, DWORD error, std::string& whyNot)
{
    whyNot = std::string(what) + " failed with error " + std::to_string(error);
    return false;
}

class Handle
{
public:
    explicit Handle(HANDLE handle) : m_handle(handle) {}
    ~Handle()
    {
        if (isOpen())
            ::CloseHandle(m_handle);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    bool isOpen() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return m_handle; }

private:
    const HANDLE m_handle;
};

Handle openForReading(const juce::File& file)
{
    return Handle(::CreateFileW(path(file).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

std::optional<juce::int64> bytesReadSoFar()
{
    IO_COUNTERS counters {};
    if (!::GetProcessIoCounters(::GetCurrentProcess(), &counters))
        return std::nullopt;
    return (juce::int64) counters.ReadTransferCount;
}

// Whether reading a file of known length moves the count at all.
bool countsWhatIsRead()
{
    const juce::TemporaryFile probe;
    const std::vector<char> bytes(1 << 16, 'x');
    if (!probe.getFile().replaceWithData(bytes.data(), bytes.size()))
        return false;
    const auto before = bytesReadSoFar();
    juce::MemoryBlock read;
    return before && probe.getFile().loadFileAsData(read) && *bytesReadSoFar() - *before >= (juce::int64) bytes.size();
}
} // namespace

// Windows itself lets only users with the right to make symbolic links do so:
// administrators, and everybody in Developer Mode.
bool SpecialFiles::makeDanglingLink(const juce::File& link, std::string& whyNot)
{
    const auto missing = link.getSiblingFile(link.getFileName() + ".missing");
    if (::CreateSymbolicLinkW(path(link).c_str(), path(missing).c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
        return true;
    const DWORD error = ::GetLastError();
    if (error == ERROR_PRIVILEGE_NOT_HELD)
    {
        whyNot = "this user may not make symbolic links (an administrator may, or anyone in Developer Mode)";
        return false;
    }
    return failed("CreateSymbolicLinkW", error, whyNot);
}

bool SpecialFiles::hasPipes(std::string& whyNot)
{
    whyNot = "Windows has no pipes at a name in a folder: its named pipes live in a namespace of their own "
             "(\\\\.\\pipe\\)";
    return false;
}

bool SpecialFiles::makePipe(const juce::File&, std::string& whyNot)
{
    return hasPipes(whyNot);
}

// Windows 10 from version 1803 on binds local sockets at a name in a folder.
bool SpecialFiles::makeSocket(const juce::File& file, std::string& whyNot)
{
    WSADATA data {};
    if (const int error = ::WSAStartup(MAKEWORD(2, 2), &data); error != 0)
        return failed("WSAStartup", (DWORD) error, whyNot);
    const auto name = file.getFullPathName().toStdString(); // sockaddr_un takes UTF-8
    bool bound = false;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const SOCKET socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (socket == INVALID_SOCKET)
    {
        const int error = ::WSAGetLastError();
        if (error == WSAEAFNOSUPPORT)
            whyNot = "this system has no local sockets (AF_UNIX, Windows 10 version 1803 and later)";
        else
            failed("socket", (DWORD) error, whyNot);
    }
    else if (name.size() >= sizeof(address.sun_path))
    {
        whyNot = "the path is too long for a socket address";
    }
    else
    {
        std::strncpy(address.sun_path, name.c_str(), sizeof(address.sun_path) - 1);
        bound = ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
        if (!bound)
            failed("bind", (DWORD) ::WSAGetLastError(), whyNot);
    }
    if (socket != INVALID_SOCKET)
        ::closesocket(socket);
    ::WSACleanup();
    return bound;
}

// The reserved name NUL reaches the null device in every folder.
juce::File SpecialFiles::deviceIn(const juce::File& directory, std::string&)
{
    return directory.getChildFile("NUL");
}

// An access list that grants nothing to anyone, inherited from nowhere.  The
// owner may still change it, and the folder's rights still let the file be
// deleted.
bool SpecialFiles::makeUnreadable(const juce::File& file, std::string& whyNot)
{
    ACL empty {};
    if (!::InitializeAcl(&empty, sizeof(empty), ACL_REVISION))
        return failed("InitializeAcl", ::GetLastError(), whyNot);
    auto name = path(file);
    const DWORD error = ::SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                                DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                                nullptr, nullptr, &empty, nullptr);
    if (error != ERROR_SUCCESS)
        return failed("SetNamedSecurityInfoW", error, whyNot);
    if (!openForReading(file).isOpen())
        return true;
    whyNot = "this user reads the file despite its access list (as Wine does for root)";
    return false;
}

bool SpecialFiles::makeSparse(const juce::File& file, juce::int64 length)
{
    const Handle handle(::CreateFileW(path(file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.isOpen())
        return false;
    // Without the sparse flag a volume would give the file real clusters.
    DWORD returned = 0;
    if (!::DeviceIoControl(handle.get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr))
        return false;
    LARGE_INTEGER end {};
    end.QuadPart = length;
    return ::SetFilePointerEx(handle.get(), end, nullptr, FILE_BEGIN) && ::SetEndOfFile(handle.get());
}

// Windows counts the bytes of every read through the I/O manager; where the
// count does not move (Wine keeps none), there is no count.
std::optional<juce::int64> SpecialFiles::bytesReadByProcess()
{
    static const bool counted = countsWhatIsRead();
    if (!counted)
        return std::nullopt;
    return bytesReadSoFar();
}
