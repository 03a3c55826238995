#pragma once

#include "Platform/HidDevice.h"

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A hidraw device.  hidapi finds it (LinuxHidAccess enumerates through it);
// while scheduled it is reached through its node directly: one descriptor,
// read by a reader thread that sleeps in poll until a report comes or it is
// told to stop, and written by the sender of output reports.  (hidapi's reads
// can only wait with a time-out, which would wake the reader periodically
// while a controller is held, and cannot be cut short.)
class LinuxHidDevice : public HidDevice
{
public:
    LinuxHidDevice(std::string path, int32_t vendorID, int32_t productID, int32_t versionNumber,
                   std::vector<HidCollection> collections);
    ~LinuxHidDevice() override;

    const std::string& getPath() const noexcept { return m_path; }

    // The top-level collections of the node at `path` (/dev/hidrawN), from
    // its report descriptor in sysfs, which every user may read: what a node
    // offers is known without opening it.  None when it cannot be read.
    static std::vector<HidCollection> readCollections(const std::string& path,
                                                      const std::string& sysfsClass = "/sys/class/hidraw");

    juce::String getPathText() const override;
    // Also through a symbolic link to the node.
    bool isAtPath(const juce::String& path) const override;
    std::optional<bool> userMayOpen() const override;

    // Message thread.  Opens the node for reading and writing and starts the
    // reader; `denied` when this user may not open it.
    HidOpenResult open() override;
    // Message thread.  Stops and joins the reader, then lets go of the node,
    // which closes once no write uses it any more: it does not wait for a
    // write in progress (which may still reach the device; no write that
    // begins afterwards does).
    void close() override;

    // Any thread.  Sends `length` bytes after the report ID;
    // HID_RESULT_SUCCESS when hidraw took the whole report.  hidraw's write
    // waits for the device; the kernel bounds it (5 s in usbhid), not the
    // bound given, and nothing can cut it short.
    int write(uint32_t reportID, const uint8_t* data, size_t length, const HidWriteBound& bound) override;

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
    void readReports(uint64_t session, int fd);
    bool readOne(uint64_t session, int fd, unsigned char* buffer);

    const std::string m_path;

    std::thread m_reader;
    int m_stopFd = -1;   // an eventfd: written to end the reader

    // The node's descriptor, shared with a write in progress, which keeps it
    // open; the lock is held only to take or drop it.
    std::mutex m_fdLock;
    std::shared_ptr<const int> m_fd;
};
