#pragma once

#include "Platform/HidDevice.h"

#include <mutex>
#include <string>
#include <thread>

struct hid_device_;

// A hidraw device reached through hidapi.
//
// While scheduled it holds two hidapi handles on its node: one read by its
// reader thread, one written by the sender of output reports.  hidapi keeps
// an error string per handle that both hid_read_timeout and hid_write
// rewrite, so one handle shared by two threads would race; hidraw hands every
// input report to each open handle, so the write handle misses nothing that
// matters (its own queue of reports is bounded and never read).
class LinuxHidDevice : public HidDevice
{
public:
    LinuxHidDevice(std::string path, int32_t vendorID, int32_t productID, int32_t versionNumber);
    ~LinuxHidDevice() override;

    const std::string& getPath() const noexcept { return m_path; }

    // Message thread.  Opens the node and starts the reader; false when the
    // node cannot be opened (gone, or no permission).
    bool open();
    // Message thread.  Stops and joins the reader, then closes the node;
    // waits for an output report in progress to end first.
    void close();

    // Any thread.  Sends `length` bytes after the report ID; HID_RESULT_SUCCESS
    // when hidraw took the whole report.
    int write(uint32_t reportID, const uint8_t* data, size_t length);

    // How long one read waits before the reader looks whether it should stop:
    // the longest that letting a present device go can take.
    static constexpr int READ_TIMEOUT_MS = 100;

private:
    void readReports(uint64_t session);

    const std::string m_path;

    hid_device_* m_readHandle = nullptr;
    std::thread m_reader;
    std::atomic<bool> m_stopReading { false };

    std::mutex m_writeLock;
    hid_device_* m_writeHandle = nullptr;
};
