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

// Whether any report of the kind carries a report ID.  Every value and
// button of a report names the report's ID; 0 is no ID.
bool numbered(HIDP_REPORT_TYPE type, USHORT values, USHORT buttons, PHIDP_PREPARSED_DATA preparsed)
{
    std::vector<HIDP_VALUE_CAPS> valueCaps(values);
    std::vector<HIDP_BUTTON_CAPS> buttonCaps(buttons);
    USHORT valueCount = values, buttonCount = buttons;
    if (values > 0 && ::HidP_GetValueCaps(type, valueCaps.data(), &valueCount, preparsed) == HIDP_STATUS_SUCCESS)
        valueCaps.resize(valueCount);
    else
        valueCaps.clear();
    if (buttons > 0 && ::HidP_GetButtonCaps(type, buttonCaps.data(), &buttonCount, preparsed) == HIDP_STATUS_SUCCESS)
        buttonCaps.resize(buttonCount);
    else
        buttonCaps.clear();
    return std::any_of(valueCaps.begin(), valueCaps.end(), [](const auto& caps) { return caps.ReportID != 0; })
           || std::any_of(buttonCaps.begin(), buttonCaps.end(), [](const auto& caps) { return caps.ReportID != 0; });
}

// The lengths of the device's reports, with their ID byte.
bool reportLengths(HANDLE handle, size_t& input, size_t& output)
{
    HidCollection collection;
    if (!WindowsHidDevice::readCollection(handle, collection))
        return false;
    input = collection.inputReportSize + 1;
    output = collection.outputReportSize + 1;
    return true;
}

// Reports of a device that has gone fail with this; any other failure is the
// device's refusal.
int failureOf(DWORD error)
{
    return error == ERROR_DEVICE_NOT_CONNECTED ? HID_RESULT_GONE : HID_RESULT_ERROR;
}
} // namespace

WindowsHidDevice::WindowsHidDevice(std::wstring path, int32_t vendorID, int32_t productID, int32_t versionNumber,
                                   std::vector<HidCollection> collections)
    : HidDevice(vendorID, productID, versionNumber, std::move(collections)),
      m_path(std::move(path)),
      m_stopReading(newEvent()),
      m_readerDone(newEvent()),
      m_writeAbort(newEvent()),
      m_writeWake(newEvent())
{
}

WindowsHidDevice::~WindowsHidDevice()
{
    close();
    for (HANDLE event : { m_stopReading, m_readerDone, m_writeAbort, m_writeWake })
        if (event != nullptr)
            ::CloseHandle(event);
}

bool WindowsHidDevice::readCollection(HANDLE device, HidCollection& collection)
{
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    if (!::HidD_GetPreparsedData(device, &preparsed))
        return false;
    HIDP_CAPS caps {};
    const bool known = ::HidP_GetCaps(preparsed, &caps) == HIDP_STATUS_SUCCESS;
    if (known)
    {
        // Windows counts the ID byte in every report's length, numbered or not.
        collection.usagePage = caps.UsagePage;
        collection.usage = caps.Usage;
        collection.inputReportSize = caps.InputReportByteLength > 0 ? caps.InputReportByteLength - 1u : 0u;
        collection.outputReportSize = caps.OutputReportByteLength > 0 ? caps.OutputReportByteLength - 1u : 0u;
        collection.numberedReports =
            numbered(HidP_Input, caps.NumberInputValueCaps, caps.NumberInputButtonCaps, preparsed)
            || numbered(HidP_Output, caps.NumberOutputValueCaps, caps.NumberOutputButtonCaps, preparsed);
    }
    ::HidD_FreePreparsedData(preparsed);
    return known;
}

std::shared_ptr<WindowsHidDevice> WindowsHidDevice::describe(const std::wstring& path)
{
    // No access asked for: enough for the attributes and the preparsed data,
    // and granted also for the devices that the system keeps for itself
    // (keyboards, mice).
    const UniqueHandle device(::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            OPEN_EXISTING, 0, nullptr));
    HIDD_ATTRIBUTES attributes {};
    attributes.Size = sizeof(attributes);
    if (device.get() == INVALID_HANDLE_VALUE || !::HidD_GetAttributes(device.get(), &attributes))
        return nullptr;
    // Each top-level collection is an interface of its own; one whose
    // preparsed data cannot be had is listed as offering nothing.
    std::vector<HidCollection> collections(1);
    if (!readCollection(device.get(), collections.front()))
        collections.clear();
    return std::make_shared<WindowsHidDevice>(path, attributes.VendorID, attributes.ProductID,
                                              attributes.VersionNumber, std::move(collections));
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
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        if (m_handle != nullptr)
            return HidOpenResult::opened;
    }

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
    auto shared = OverlappedIo::share(handle);
    auto readIo = std::make_unique<OverlappedIo>(shared, std::max<size_t>(inputReportLength, 1));
    if (m_reader.joinable() || m_stopReading == nullptr || m_readerDone == nullptr || m_writeAbort == nullptr
        || m_writeWake == nullptr || !readIo->isUsable())
        return false;

    ::ResetEvent(m_stopReading);
    ::ResetEvent(m_readerDone);
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        if (m_handle != nullptr)
            return false;
        ::ResetEvent(m_writeAbort);
        m_handle = std::move(shared);
        m_inputReportLength = inputReportLength;
        m_outputReportLength = outputReportLength;
        m_aborted = false;
        m_failed = false;
    }
    const uint64_t session = beginSession();
    m_reader = std::thread([this, session, io = std::move(readIo)]() mutable { readReports(session, std::move(io)); });
    return true;
}

void WindowsHidDevice::close()
{
    endSession();
    if (m_stopReading != nullptr)
        ::SetEvent(m_stopReading);
    abortWrite();
    // The reader is done within the cancellation bound.  Its thread is let
    // go rather than joined: Windows ends a thread only once the I/O it
    // issued has ended, which a driver that ignores cancellations delays
    // for minutes.
    if (m_reader.joinable())
    {
        ::WaitForSingleObject(m_readerDone, INFINITE);
        m_reader.detach();
    }

    const std::lock_guard<std::mutex> lock(m_lock);
    m_handle.reset();
}

void WindowsHidDevice::abortWrite()
{
    const std::lock_guard<std::mutex> lock(m_lock);
    m_aborted = true;
    if (m_writeAbort != nullptr)
        ::SetEvent(m_writeAbort);
}

void WindowsHidDevice::interruptWrite()
{
    if (m_writeWake != nullptr)
        ::SetEvent(m_writeWake);
}

void WindowsHidDevice::cancel(OverlappedIo& io)
{
    ::CancelIoEx(io.handle(), io.overlapped());
}

// Cancels the I/O and waits for it to end, within the bound; an I/O that
// does not end is left to itself, and the device fails.  Whether it ended.
bool WindowsHidDevice::cancelAndEnd(std::unique_ptr<OverlappedIo>& io)
{
    cancel(*io);
    if (::WaitForSingleObject(io->ended(), CANCEL_BOUND_MS) == WAIT_OBJECT_0)
        return true;

    OverlappedIo::strand(std::move(io));
    const std::lock_guard<std::mutex> lock(m_lock);
    m_failed = true;
    return false;
}

void WindowsHidDevice::readReports(uint64_t session, std::unique_ptr<OverlappedIo> io)
{
    while (readOne(session, io))
    {
    }
    io.reset();
    // The last thing it does: the device may go right after.
    ::SetEvent(m_readerDone);
}

// Waits for one report and posts it; false when the reader is to end.
bool WindowsHidDevice::readOne(uint64_t session, std::unique_ptr<OverlappedIo>& io)
{
    if (!io->startRead())
    {
        postRemoval(session);
        return false;
    }

    // Waiting for the device to speak, for as long as it is held.  The stop
    // comes first: a device that reports without pause cannot hold the reader
    // back from ending.
    const HANDLE waited[] = { m_stopReading, io->ended() };
    if (::WaitForMultipleObjects(2, waited, FALSE, INFINITE) != WAIT_OBJECT_0 + 1)
    {
        cancelAndEnd(io);
        return false;
    }
    DWORD length = 0;
    if (!io->result(length))
    {
        // The device has gone (or failed as if it had).
        postRemoval(session);
        return false;
    }
    postReport(session, io->buffer(), length);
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

int WindowsHidDevice::write(uint32_t reportID, const uint8_t* data, size_t length, const HidWriteBound& bound)
{
    const std::lock_guard<std::mutex> writer(m_writerLock);
    int refusal = HID_RESULT_ERROR;
    auto io = startWrite(reportID, data, length, bound, refusal);
    if (io == nullptr)
        return refusal;

    const int result = awaitWrite(io, bound);
    if (result != HID_RESULT_SUCCESS)
        replySlot().disarm();
    return result;
}

// Hands the report to the driver; null, with the reason in `refusal`, when
// it is not sent.  Under the lock, so that a device announced gone, or let
// go, takes no report: abortWrite() and close() come either before (nothing
// is sent) or after (the write is cut short).
std::unique_ptr<OverlappedIo> WindowsHidDevice::startWrite(uint32_t reportID, const uint8_t* data, size_t length,
                                                           const HidWriteBound& bound, int& refusal)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    refusal = m_aborted ? HID_RESULT_GONE : HID_RESULT_ERROR;
    if (m_handle == nullptr || m_aborted || m_failed || data == nullptr || length + 1 > m_outputReportLength)
        return nullptr;

    // A stop that came before the wake was reset is seen here, one after it
    // wakes the wait.
    ::ResetEvent(m_writeWake);
    refusal = HID_RESULT_INTERRUPTED;
    if (bound.cut != nullptr && bound.cut->load())
        return nullptr;

    auto io = std::make_unique<OverlappedIo>(m_handle, m_outputReportLength);
    refusal = HID_RESULT_ERROR;
    if (!io->isUsable())
        return nullptr;
    io->buffer()[0] = static_cast<unsigned char>(reportID);
    std::copy_n(data, length, io->buffer() + 1);

    replySlot().arm();
    if (!io->startWrite())
    {
        refusal = failureOf(::GetLastError());
        replySlot().disarm();
        return nullptr;
    }
    return io;
}

// Waits for the write to end within the bound; cancels it when it does not,
// or when it is cut short.  The result of the write.
int WindowsHidDevice::awaitWrite(std::unique_ptr<OverlappedIo>& io, const HidWriteBound& bound)
{
    const HANDLE waited[] = { io->ended(), m_writeAbort, m_writeWake };
    const ULONGLONG deadline = ::GetTickCount64() + (ULONGLONG) std::max(0, bound.timeoutMs);
    int cut = HID_RESULT_ERROR; // the bound ran out
    for (bool waiting = true; waiting;)
    {
        const ULONGLONG now = ::GetTickCount64();
        const DWORD left = now < deadline ? (DWORD) std::min<ULONGLONG>(deadline - now, INFINITE - 1) : 0;
        switch (::WaitForMultipleObjects(3, waited, FALSE, left))
        {
            case WAIT_OBJECT_0: waiting = false; break;
            case WAIT_OBJECT_0 + 1: cut = HID_RESULT_GONE; waiting = false; break;
            case WAIT_OBJECT_0 + 2:
                ::ResetEvent(m_writeWake);
                if (bound.cut != nullptr && bound.cut->load())
                {
                    cut = HID_RESULT_INTERRUPTED;
                    waiting = false;
                }
                break;
            default: waiting = false; break;
        }
    }

    if (::WaitForSingleObject(io->ended(), 0) != WAIT_OBJECT_0 && !cancelAndEnd(io))
        return cut;
    // A write cut short may still have ended on its own meanwhile.
    DWORD written = 0;
    if (io->result(written))
        return written == io->size() ? HID_RESULT_SUCCESS : HID_RESULT_ERROR;
    const DWORD error = ::GetLastError();
    return error == ERROR_OPERATION_ABORTED ? cut : failureOf(error);
}
