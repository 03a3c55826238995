#pragma once

#include "Platform/HidBackend.h"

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
class EmulatedHid : public HidBackend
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

protected:
    std::vector<DevicePtr> listDevices() override;

private:
    class Handle;
    class Bus;

    std::shared_ptr<Bus> m_bus;
};
