#pragma once

#include <windows.h>

#include <memory>
#include <vector>

// One overlapped read or write of a device, with everything Windows writes
// into until it has ended: the OVERLAPPED, its event, the buffer, and the
// device's handle, which stays open meanwhile.
//
// A cancelled I/O ends when its driver says so, and a driver need not honour
// a cancellation at all.  An I/O that has not ended when its owner gives up
// on it is therefore kept here ("stranded") instead of being freed under
// Windows' feet, and let go once it has ended.
class OverlappedIo
{
public:
    using SharedHandle = std::shared_ptr<void>;

    // A handle that closes itself when its last holder lets go of it.
    static SharedHandle share(HANDLE handle);

    OverlappedIo(SharedHandle handle, size_t size);
    ~OverlappedIo();

    OverlappedIo(const OverlappedIo&) = delete;
    OverlappedIo& operator=(const OverlappedIo&) = delete;

    // False when no event could be made for it.
    bool isUsable() const noexcept { return m_overlapped.hEvent != nullptr; }

    HANDLE handle() const noexcept { return m_handle.get(); }
    unsigned char* buffer() noexcept { return m_buffer.data(); }
    DWORD size() const noexcept { return (DWORD) m_buffer.size(); }
    OVERLAPPED* overlapped() noexcept { return &m_overlapped; }
    // Set when the I/O has ended.
    HANDLE ended() const noexcept { return m_overlapped.hEvent; }

    // Starts a read or a write of the whole buffer; false when it could not
    // start (GetLastError tells why).
    bool startRead();
    bool startWrite();
    // After it has ended: the bytes moved, and false when it failed
    // (GetLastError tells why).
    bool result(DWORD& transferred);

    // Gives up on an I/O that has not ended: it is kept until it has.
    static void strand(std::unique_ptr<OverlappedIo> io);
    // The I/Os given up on that have not ended yet.
    static size_t strandedCount();

private:
    void prepare();
    static void letGoOfEnded();

    SharedHandle m_handle;
    OVERLAPPED m_overlapped {};
    std::vector<unsigned char> m_buffer;
};
