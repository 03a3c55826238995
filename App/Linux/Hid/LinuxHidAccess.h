#pragma once

#include "Platform/HidAccess.h"

#include "Hid/LinuxHidDevice.h"
#include "Hid/NodeAccessWatch.h"
#include "Hid/UdevMonitor.h"

#include <memory>
#include <set>
#include <vector>

// The HID access layer on Linux: hidapi's hidraw backend for the device list
// and the report exchange, and a libudev monitor for arrivals and removals.
// The monitor's file descriptor is watched by JUCE's event loop, so waiting
// for a device costs nothing; a held device has a reader thread of its own.
//
// A node this user may not open is watched for a change of its access
// rights (a udev "change" event, or a new mode or ACL on the node) and then
// announced again, so that installing the device rule takes effect without a
// replug.
class LinuxHidAccess : public HidAccess
{
public:
    LinuxHidAccess();
    ~LinuxHidAccess() override;

    bool buildDeviceList() override;
    HidDeviceRef getFirstDevice() override;
    HidDeviceRef getNextDevice(HidDeviceRef device) override;
    void releaseDeviceList() override;

    void registerDeviceMatchingCallback(HidDeviceCallback callback, void* context) override;

    HidOpenResult scheduleDevice(HidDeviceRef device) override;
    void unscheduleDevice(HidDeviceRef device) override;

    int setReport(HidDeviceRef device, HidReportType type, uint32_t reportID, const uint8_t* data,
                  size_t length) override;

    // The monitor's descriptor while it is handed to the event loop, else -1.
    int getWatchedFd() const noexcept;
    // "udev" or "kernel" while a monitor exists, else null.
    const char* getMonitorSource() const noexcept;

private:
    using DevicePtr = std::shared_ptr<LinuxHidDevice>;

    static std::vector<DevicePtr> enumerate();
    static DevicePtr findDevice(const std::string& path);

    void openMonitor();
    void watchMonitor();
    void closeMonitor();
    void readMonitor();
    void deviceAdded(const std::string& path);
    void deviceRemoved(const std::string& path);
    void accessMayHaveChanged(const std::string& path);
    void watchDenied(const DevicePtr& device);
    void explainDenied(const std::string& path);

    std::vector<DevicePtr> m_deviceList;
    std::vector<DevicePtr> m_scheduled;
    // Devices this user may not open, watched for a change of access.
    std::vector<DevicePtr> m_denied;
    NodeAccessWatch m_accessWatch { [this](const std::string& path) { accessMayHaveChanged(path); } };
    std::set<std::string> m_explained; // nodes whose denial has been explained

    // Shared with the event loop's callback, which may still be called once
    // after it has been unregistered: it acts only while the monitor lives.
    std::shared_ptr<UdevMonitor> m_monitor;
    bool m_watching = false;

    HidDeviceCallback m_matchingCallback = nullptr;
    void* m_matchingContext = nullptr;
};
