#pragma once

#include "Platform/HidDevice.h"

#include <mutex>
#include <string>
#include <thread>

// A hidraw device.  hidapi finds it (LinuxHidAccess enumerates through it);
// while scheduled it is reached through its node directly: one descriptor,
// read by a reader thread that sleeps in poll until a report comes or it is
// told to stop, and written by the sender of output reports.  (hidapi's reads
// can only wait with a time-out, which would wake the reader periodically
// while a controller is held, and cannot be cut short.)
class LinuxHidDevice : public HidDevice
{
public:
    LinuxHidDevice(std::string path, int32_t vendorID, int32_t productID, int32_t versionNumber);
    ~LinuxHidDevice() override;

    const std::string& getPath() const noexcept { return m_path; }

    juce::String getPathText() const override;
    // Also through a symbolic link to the node.
    bool isAtPath(const juce::String& path) const override;
    std::optional<bool> userMayOpen() const override;

    // Message thread.  Opens the node for reading and writing and starts the
    // reader; `denied` when this user may not open it.
    HidOpenResult open();
    // Message thread.  Stops and joins the reader, then closes the node;
    // waits for an output report in progress to end first.
    void close();

    // Any thread.  Sends `length` bytes after the report ID;
    // HID_RESULT_SUCCESS when hidraw took the whole report.
    int write(uint32_t reportID, const uint8_t* data, size_t length);

    // Any thread.  The claim for an update is an exclusive flock on the
    // node: the kernel keeps one lock per node for every process that opens
    // it, and drops it when the descriptor is closed, however the holder
    // ends.  Programs that do not ask for it are not held back.
    HidClaim claimForUpdate() override;
    void releaseUpdateClaim() override;

    // Larger than any report the controller sends, so that a longer report
    // arrives with its true length (the holder caps it).
    static constexpr size_t READ_BUFFER_SIZE = 1024;

private:
    void readReports(uint64_t session);
    bool readOne(uint64_t session, unsigned char* buffer);

    const std::string m_path;

    std::thread m_reader;
    int m_stopFd = -1;   // an eventfd: written to end the reader

    // The node's descriptor.  The write lock keeps it open while a report is
    // being written.
    std::mutex m_writeLock;
    int m_fd = -1;
};
