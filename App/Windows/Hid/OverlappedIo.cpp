#include "Hid/OverlappedIo.h"

#include "Process/UniqueHandle.h"

#include <algorithm>
#include <mutex>

namespace
{
std::mutex strandedLock;
std::vector<std::unique_ptr<OverlappedIo>>& stranded()
{
    // Never destroyed: an I/O may still be running when the program ends.
    static auto* list = new std::vector<std::unique_ptr<OverlappedIo>>();
    return *list;
}
} // namespace

OverlappedIo::SharedHandle OverlappedIo::share(HANDLE handle)
{
    return SharedHandle(handle, HandleCloser());
}

OverlappedIo::OverlappedIo(SharedHandle handle, size_t size) : m_handle(std::move(handle)), m_buffer(size, 0)
{
    // Manual reset: it stays set once the I/O has ended, however often it is
    // looked at.
    m_overlapped.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

OverlappedIo::~OverlappedIo()
{
    if (m_overlapped.hEvent != nullptr)
        ::CloseHandle(m_overlapped.hEvent);
}

void OverlappedIo::prepare()
{
    const HANDLE event = m_overlapped.hEvent;
    m_overlapped = OVERLAPPED {};
    m_overlapped.hEvent = event;
    ::ResetEvent(event);
}

bool OverlappedIo::startRead()
{
    prepare();
    return ::ReadFile(handle(), buffer(), size(), nullptr, &m_overlapped) || ::GetLastError() == ERROR_IO_PENDING;
}

bool OverlappedIo::startWrite()
{
    prepare();
    return ::WriteFile(handle(), buffer(), size(), nullptr, &m_overlapped) || ::GetLastError() == ERROR_IO_PENDING;
}

bool OverlappedIo::result(DWORD& transferred)
{
    transferred = 0;
    return ::GetOverlappedResult(handle(), &m_overlapped, &transferred, FALSE);
}

void OverlappedIo::strand(std::unique_ptr<OverlappedIo> io)
{
    const std::lock_guard<std::mutex> lock(strandedLock);
    letGoOfEnded();
    stranded().push_back(std::move(io));
}

size_t OverlappedIo::strandedCount()
{
    const std::lock_guard<std::mutex> lock(strandedLock);
    letGoOfEnded();
    return stranded().size();
}

void OverlappedIo::letGoOfEnded()
{
    auto& list = stranded();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [](const std::unique_ptr<OverlappedIo>& io) {
                                  return ::WaitForSingleObject(io->ended(), 0) == WAIT_OBJECT_0;
                              }),
               list.end());
}
