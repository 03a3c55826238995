#pragma once

#include "includes/includes.h"
#include "Platform/HidAccess.h"

#include <optional>
#include <vector>

// The HID devices present at one moment, in the order of the access layer's
// device list (the order in which the window program looks for the
// controller), as the command line names and lists them.
class DeviceSnapshot
{
public:
    // The controller's device-type index (HidDeviceType), as a valid update
    // file gives it to the device link.
    static constexpr int CONTROLLER_TYPE = 1;

    struct Device
    {
        juce::String path;
        bool controller = false;              // a KVQ-T5 in update mode
        int version = 0;                      // decoded: 105 for 1.05
        std::optional<bool> userMayOpen;      // where the system decides it per user
        bool atWantedPath = false;            // named by the path given to take()
    };

    // `wantedPath` as a user typed it (HidDevice::isAtPath decides); empty:
    // none.
    static DeviceSnapshot take(HidAccess& access, const juce::String& wantedPath = {});

    const std::vector<Device>& devices() const noexcept { return m_devices; }
    std::vector<Device> controllers() const;
    // The device at the wanted path, if one is present.
    std::optional<Device> atWantedPath() const;

private:
    std::vector<Device> m_devices;
};
