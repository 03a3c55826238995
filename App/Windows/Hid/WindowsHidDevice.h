#pragma once

#include "Platform/HidDevice.h"

#include "Hid/OverlappedIo.h"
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
//
// Nothing waits on the device without a bound, and no lock is held while
// anything waits: a driver may take its time with a cancelled I/O, or never
// end it, and neither the message thread (closing the device) nor the sender
// may hang with it.  An I/O not ended within the cancellation bound is left
// to itself (OverlappedIo), and the device counts as failed: it takes no
// report until it is opened again.
class WindowsHidDevice : public HidDevice
{
public:
    WindowsHidDevice(std::wstring path, int32_t vendorID, int32_t productID, int32_t versionNumber,
                     std::vector<HidCollection> collections);
    ~WindowsHidDevice() override;

    // The device at `path` with its vendor, product, release number and
    // collection, or null when it cannot be asked (gone, or not a HID device).
    static std::shared_ptr<WindowsHidDevice> describe(const std::wstring& path);
    // What the device's preparsed data say of its one top-level collection;
    // false when they cannot be had.
    static bool readCollection(HANDLE device, HidCollection& collection);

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
    HidOpenResult open() override;
    // Message thread.  Starts the exchange over a handle opened for
    // overlapped I/O and takes it over; the lengths count the report ID.
    // open() calls it with the device's own handle.
    bool start(HANDLE handle, size_t inputReportLength, size_t outputReportLength);
    // Message thread.  Cuts a write in progress short, stops the reader (its
    // read cancelled within the cancellation bound), and lets go of the
    // handle, which closes once no I/O uses it any more.
    void close() override;

    // Any thread, one write at a time.  Sends `length` bytes after the report
    // ID, padded with zeros to the device's output report length;
    // HID_RESULT_SUCCESS when the device took the whole report.  A write the
    // device does not take within the bound is cancelled and fails; one that
    // abortWrite() cuts short fails with HID_RESULT_GONE, one that the
    // bound's flag cuts short with HID_RESULT_INTERRUPTED.
    int write(uint32_t reportID, const uint8_t* data, size_t length, const HidWriteBound& bound) override;
    // Any thread: the device has gone; a write in progress, and every later
    // one until the device is opened again, fails at once.
    void abortWrite() override;
    // Any thread: wakes a write in progress to look at its bound's flag.
    void interruptWrite() override;

    // Any thread.  The claim for an update (UpdateClaim), keyed to the
    // interface path: it needs no handle of the device.
    HidClaim claimForUpdate() override { return m_claim.take(m_path); }
    void releaseUpdateClaim() override { m_claim.release(); }

    // How long a cancelled I/O may take to end before it is left to itself.
    static constexpr DWORD CANCEL_BOUND_MS = 250;

protected:
    // Asks the driver to cancel the I/O (CancelIoEx).  A seam for tests: a
    // driver that never honours a cancellation.
    virtual void cancel(OverlappedIo& io);

private:
    void readReports(uint64_t session, std::unique_ptr<OverlappedIo> io);
    bool readOne(uint64_t session, std::unique_ptr<OverlappedIo>& io);
    void postReport(uint64_t session, const unsigned char* report, size_t length);
    std::unique_ptr<OverlappedIo> startWrite(uint32_t reportID, const uint8_t* data, size_t length,
                                             const HidWriteBound& bound, int& refusal);
    int awaitWrite(std::unique_ptr<OverlappedIo>& io, const HidWriteBound& bound);
    bool cancelAndEnd(std::unique_ptr<OverlappedIo>& io);

    const std::wstring m_path;
    UpdateClaim m_claim;

    // Manual-reset events, made once for the object's life.
    HANDLE m_stopReading;
    HANDLE m_readerDone;
    HANDLE m_writeAbort;
    HANDLE m_writeWake;

    std::thread m_reader;

    // One writer at a time.  Only writers take it, never the message thread.
    std::mutex m_writerLock;

    // The handle and what goes with it; held only for moments, never while
    // waiting.
    std::mutex m_lock;
    OverlappedIo::SharedHandle m_handle;
    size_t m_inputReportLength = 0;
    size_t m_outputReportLength = 0;
    bool m_aborted = false;
    bool m_failed = false;
};
