#pragma once

#include "Platform/HidAccess.h"

#include "EmulatedDevice.h"

#include <memory>
#include <vector>

// The HID access layer over simulated devices, so that the device link (and
// everything above it) runs unchanged in tests, benchmarks and the demo
// build.  Devices are plugged and unplugged at any moment from any thread;
// like the real layer, it delivers every notification on the message thread,
// in the order the events happened, lists devices in the order they were
// plugged, and drops what belongs to a device that has been let go.  A device
// set not openable is watched as the real layer watches a node the user may
// not open.
//
//     EmulatedHid hid;
//     HidAccess::ScopedInstall useEmulatedDevices(hid);
//     auto controller = std::make_shared<EmulatedController>();
//     hid.plug(controller);
class EmulatedHid : public HidAccess
{
public:
    EmulatedHid();
    ~EmulatedHid() override;

    EmulatedHid(const EmulatedHid&) = delete;
    EmulatedHid& operator=(const EmulatedHid&) = delete;

    // Any thread.  Plugging a plugged device, or unplugging an unplugged one,
    // does nothing.
    void plug(const std::shared_ptr<EmulatedDevice>& device);
    void unplug(const std::shared_ptr<EmulatedDevice>& device);

    // Whether the host holds the device open now.
    bool isOpen(const EmulatedDevice& device) const;

    bool buildDeviceList() override;
    HidDeviceRef getFirstDevice() override;
    HidDeviceRef getNextDevice(HidDeviceRef device) override;
    void releaseDeviceList() override;
    void registerDeviceMatchingCallback(HidDeviceCallback callback, void* context) override;
    HidOpenResult scheduleDevice(HidDeviceRef device) override;
    void unscheduleDevice(HidDeviceRef device) override;
    int setReport(HidDeviceRef device, HidReportType type, uint32_t reportID, const uint8_t* data,
                  size_t length) override;

private:
    class Handle;
    class Bus;

    std::shared_ptr<Bus> m_bus;
    // Message thread.
    std::vector<std::shared_ptr<Handle>> m_deviceList;
    std::vector<std::shared_ptr<Handle>> m_scheduled;
};
