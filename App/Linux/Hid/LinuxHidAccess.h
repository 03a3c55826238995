#pragma once

#include "Platform/HidBackend.h"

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
class LinuxHidAccess : public HidBackend
{
public:
    LinuxHidAccess();
    ~LinuxHidAccess() override;

    // The monitor's descriptor while it is handed to the event loop, else -1.
    int getWatchedFd() const noexcept;
    // "udev" or "kernel" while a monitor exists, else null.
    const char* getMonitorSource() const noexcept;

protected:
    std::vector<DevicePtr> listDevices() override;
    void prepareWatch() override;
    void watchArrivals(bool watching) override;
    void watchAccess(HidDevice& device, bool watching) override;

private:
    static std::vector<std::shared_ptr<LinuxHidDevice>> enumerate();
    static std::shared_ptr<LinuxHidDevice> findDevice(const std::string& path);
    static DeviceTest isAt(const std::string& path);

    void openMonitor();
    void watchMonitor();
    void closeMonitor();
    void readMonitor();
    void deviceAdded(const std::string& path);
    void explainDenied(const std::string& path);

    // Nodes this user may not open, watched for a change of access.
    NodeAccessWatch m_accessWatch { [this](const std::string& path) { announceWatched(isAt(path)); } };
    std::set<std::string> m_explained; // nodes whose denial has been explained

    // Shared with the event loop's callback, which may still be called once
    // after it has been unregistered: it acts only while the monitor lives.
    std::shared_ptr<UdevMonitor> m_monitor;
    bool m_watching = false;
};
