#include "Hid/WindowsHidDevice.h"
#include "Process/UniqueHandle.h"
#include "Process/WideText.h"

// mingw-w64's hid.dll headers declare their functions without C linkage.
extern "C" {
#include <hidsdi.h>
}

#include <algorithm>
#include <vector>

namespace
{
HANDLE newEvent()
{
    return ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

// The lengths of the device's reports, with their ID byte.
bool reportLengths(HANDLE handle, size_t& input, size_t& output)
{
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    if (!::HidD_GetPreparsedData(handle, &preparsed))
        return false;
    HIDP_CAPS caps {};
    const bool known = ::HidP_GetCaps(preparsed, &caps) == HIDP_STATUS_SUCCESS;
    ::HidD_FreePreparsedData(preparsed);
    input = caps.InputReportByteLength;
    output = caps.OutputReportByteLength;
    return known;
}
} // namespace

WindowsHidDevice::WindowsHidDevice(std::wstring path, int32_t vendorID, int32_t productID, int32_t versionNumber)
    : HidDevice(vendorID, productID, versionNumber),
      m_path(std::move(path)),
      m_stopReading(newEvent()),
      m_readDone(newEvent()),
      m_writeAbort(newEvent()),
      m_writeDone(newEvent())
{
}

WindowsHidDevice::~WindowsHidDevice()
{
    close();
    for (HANDLE event : { m_stopReading, m_readDone, m_writeAbort, m_writeDone })
        if (event != nullptr)
            ::CloseHandle(event);
}

std::shared_ptr<WindowsHidDevice> WindowsHidDevice::describe(const std::wstring& path)
{
    // No access asked for: enough for the attributes, and granted also for
    // the devices that the system keeps for itself (keyboards, mice).
    const UniqueHandle device(::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            OPEN_EXISTING, 0, nullptr));
    HIDD_ATTRIBUTES attributes {};
    attributes.Size = sizeof(attributes);
    if (device.get() == INVALID_HANDLE_VALUE || !::HidD_GetAttributes(device.get(), &attributes))
        return nullptr;
    return std::make_shared<WindowsHidDevice>(path, attributes.VendorID, attributes.ProductID,
                                              attributes.VersionNumber);
}

bool WindowsHidDevice::samePath(const std::wstring& a, const std::wstring& b)
{
    return a.size() == b.size()
           && ::CompareStringOrdinal(a.c_str(), (int) a.size(), b.c_str(), (int) b.size(), TRUE) == CSTR_EQUAL;
}

juce::String WindowsHidDevice::getPathText() const
{
    return WideText::toString(m_path.c_str(), m_path.size());
}

bool WindowsHidDevice::isAtPath(const juce::String& path) const
{
    return path.isNotEmpty() && isAt(WideText::fromString(path));
}

HidOpenResult WindowsHidDevice::open()
{
    if (m_handle != INVALID_HANDLE_VALUE)
        return HidOpenResult::opened;

    // Windows opens HID devices to every user: a refusal means a device the
    // system keeps for itself, or one that has gone, never one that a device
    // rule or the user's rights could open.  So the result is never "denied".
    const HANDLE handle = ::CreateFileW(m_path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return HidOpenResult::failed;

    size_t input = 0, output = 0;
    if (!reportLengths(handle, input, output))
    {
        ::CloseHandle(handle);
        return HidOpenResult::failed;
    }
    return start(handle, input, output) ? HidOpenResult::opened : HidOpenResult::failed;
}

bool WindowsHidDevice::start(HANDLE handle, size_t inputReportLength, size_t outputReportLength)
{
    if (m_handle != INVALID_HANDLE_VALUE || m_stopReading == nullptr || m_readDone == nullptr
        || m_writeAbort == nullptr || m_writeDone == nullptr)
    {
        ::CloseHandle(handle);
        return false;
    }

    ::ResetEvent(m_stopReading);
    ::ResetEvent(m_writeAbort);
    {
        const std::lock_guard<std::mutex> lock(m_writeLock);
        m_handle = handle;
        m_inputReportLength = inputReportLength;
        m_outputReportLength = outputReportLength;
    }
    const uint64_t session = beginSession();
    m_reader = std::thread([this, session] { readReports(session); });
    return true;
}

void WindowsHidDevice::close()
{
    endSession();
    if (m_stopReading != nullptr)
        ::SetEvent(m_stopReading);
    abortWrite();
    if (m_reader.joinable())
        m_reader.join();

    const std::lock_guard<std::mutex> lock(m_writeLock);
    if (m_handle != INVALID_HANDLE_VALUE)
    {
        ::CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
    }
}

void WindowsHidDevice::abortWrite()
{
    if (m_writeAbort != nullptr)
        ::SetEvent(m_writeAbort);
}

void WindowsHidDevice::readReports(uint64_t session)
{
    // Room for the longest report the device sends, which arrives whole;
    // the holder caps it.
    std::vector<unsigned char> buffer(std::max<size_t>(m_inputReportLength, 1));
    OVERLAPPED overlapped {};
    overlapped.hEvent = m_readDone;
    while (readOne(session, overlapped, buffer.data()))
    {
    }
}

// Waits for one report and posts it; false when the reader is to end.
bool WindowsHidDevice::readOne(uint64_t session, OVERLAPPED& overlapped, unsigned char* buffer)
{
    ::ResetEvent(m_readDone);
    if (!::ReadFile(m_handle, buffer, (DWORD) m_inputReportLength, nullptr, &overlapped)
        && ::GetLastError() != ERROR_IO_PENDING)
    {
        postRemoval(session);
        return false;
    }

    // The stop comes first: a device that reports without pause cannot hold
    // the reader back from ending.
    const HANDLE waited[] = { m_stopReading, m_readDone };
    const DWORD woken = ::WaitForMultipleObjects(2, waited, FALSE, INFINITE);
    DWORD length = 0;
    if (woken != WAIT_OBJECT_0 + 1)
    {
        // The read owns the buffer and the OVERLAPPED until it has ended.
        ::CancelIoEx(m_handle, &overlapped);
        ::GetOverlappedResult(m_handle, &overlapped, &length, TRUE);
        return false;
    }
    if (!::GetOverlappedResult(m_handle, &overlapped, &length, FALSE))
    {
        // The device has gone (or failed as if it had).
        postRemoval(session);
        return false;
    }
    postReport(session, buffer, length);
    return true;
}

// Reports of a device without numbered reports come with a 0 in front, which
// hidraw on Linux leaves out; a numbered report keeps its ID, as there.
void WindowsHidDevice::postReport(uint64_t session, const unsigned char* report, size_t length)
{
    if (length > 0 && report[0] == 0)
        postInputReport(session, report + 1, length - 1);
    else if (length > 0)
        postInputReport(session, report, length);
}

int WindowsHidDevice::write(uint32_t reportID, const uint8_t* data, size_t length)
{
    const std::lock_guard<std::mutex> lock(m_writeLock);
    if (m_handle == INVALID_HANDLE_VALUE || data == nullptr || length + 1 > m_outputReportLength)
        return HID_RESULT_ERROR;
    // A device announced gone takes nothing more, not even a report the
    // driver would still accept.
    if (::WaitForSingleObject(m_writeAbort, 0) == WAIT_OBJECT_0)
        return HID_RESULT_ERROR;

    std::vector<unsigned char> report(m_outputReportLength, 0);
    report[0] = static_cast<unsigned char>(reportID);
    std::copy_n(data, length, report.begin() + 1);

    OVERLAPPED overlapped {};
    overlapped.hEvent = m_writeDone;
    ::ResetEvent(m_writeDone);
    replySlot().arm();
    const bool handedOver = ::WriteFile(m_handle, report.data(), (DWORD) report.size(), nullptr, &overlapped)
                            || ::GetLastError() == ERROR_IO_PENDING;
    if (!handedOver || !finishWrite(overlapped, report.size()))
    {
        replySlot().disarm();
        return HID_RESULT_ERROR;
    }
    return HID_RESULT_SUCCESS;
}

// Waits for the write to end, cancels it when it does not end in time or is
// cut short; whether the whole report went out.
bool WindowsHidDevice::finishWrite(OVERLAPPED& overlapped, size_t length)
{
    const HANDLE waited[] = { m_writeDone, m_writeAbort };
    if (::WaitForMultipleObjects(2, waited, FALSE, m_writeTimeoutMs) != WAIT_OBJECT_0)
        ::CancelIoEx(m_handle, &overlapped);

    // A cancelled write may still have ended on its own meanwhile.
    DWORD written = 0;
    return ::GetOverlappedResult(m_handle, &overlapped, &written, TRUE) && written == length;
}
