#pragma once

#include "Platform/HidDevice.h"

#include "Hid/UpdateClaim.h"

#include <windows.h>

#include <mutex>
#include <string>
#include <thread>

// A HID device reached through its device interface path.  While scheduled it
// is open for overlapped I/O: a reader thread of its own keeps one read
// pending and sleeps, without a time-out, until a report comes or it is told
// to stop; output reports are written by whichever thread sends them.
//
// Windows frames every report with its report ID: reads give the device's
// InputReportByteLength bytes and writes must give exactly its
// OutputReportByteLength, both counting the ID byte (65 for the controller's
// 64-byte reports, ID 0).
class WindowsHidDevice : public HidDevice
{
public:
    WindowsHidDevice(std::wstring path, int32_t vendorID, int32_t productID, int32_t versionNumber);
    ~WindowsHidDevice() override;

    // The device at `path` with its vendor, product and release number, or
    // null when it cannot be asked (gone, or not a HID device).
    static std::shared_ptr<WindowsHidDevice> describe(const std::wstring& path);

    // Interface paths name the same device whatever their letters' case: the
    // system's announcements need not spell a path as the device list does.
    static bool samePath(const std::wstring& a, const std::wstring& b);

    const std::wstring& getPath() const noexcept { return m_path; }
    bool isAt(const std::wstring& path) const { return samePath(m_path, path); }

    juce::String getPathText() const override;
    // Whatever the letters' case, as the system compares the paths.
    bool isAtPath(const juce::String& path) const override;

    // Message thread.  Opens the device for reading and writing and starts
    // the reader.
    HidOpenResult open();
    // Message thread.  Starts the exchange over a handle opened for
    // overlapped I/O and takes it over; the lengths count the report ID.
    // open() calls it with the device's own handle.
    bool start(HANDLE handle, size_t inputReportLength, size_t outputReportLength);
    // Message thread.  Cancels a write in progress, stops and joins the
    // reader, then closes the handle.
    void close();

    // Any thread.  Sends `length` bytes after the report ID, padded with
    // zeros to the device's output report length; HID_RESULT_SUCCESS when
    // the device took the whole report.  A write the device does not take
    // within the write time-out, or that close() or abortWrite() cuts short,
    // is cancelled and fails.
    int write(uint32_t reportID, const uint8_t* data, size_t length);
    // Any thread: the device has gone; a write in progress, and every later
    // one until the device is opened again, fails at once.
    void abortWrite();

    // Any thread.  The claim for an update (UpdateClaim), keyed to the
    // interface path: it needs no handle of the device.
    HidClaim claimForUpdate() override { return m_claim.take(m_path); }
    void releaseUpdateClaim() override { m_claim.release(); }

    // As the kernel bounds a hidraw write on Linux: a device that takes no
    // report for this long is taken to be hung, and the sender must not hang
    // with it.
    static constexpr DWORD DEFAULT_WRITE_TIMEOUT_MS = 5000;
    void setWriteTimeout(DWORD milliseconds) noexcept { m_writeTimeoutMs = milliseconds; }

private:
    void readReports(uint64_t session);
    bool readOne(uint64_t session, OVERLAPPED& overlapped, unsigned char* buffer);
    void postReport(uint64_t session, const unsigned char* report, size_t length);
    bool finishWrite(OVERLAPPED& overlapped, size_t length);

    const std::wstring m_path;
    UpdateClaim m_claim;

    // Manual-reset events, made once for the object's life.
    HANDLE m_stopReading;
    HANDLE m_readDone;
    HANDLE m_writeAbort;
    HANDLE m_writeDone;

    std::thread m_reader;
    size_t m_inputReportLength = 0;
    size_t m_outputReportLength = 0;
    DWORD m_writeTimeoutMs = DEFAULT_WRITE_TIMEOUT_MS;

    // The device's handle.  The write lock keeps it open while a report is
    // being written.
    std::mutex m_writeLock;
    HANDLE m_handle = INVALID_HANDLE_VALUE;
};
