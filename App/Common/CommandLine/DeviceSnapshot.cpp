/*
 * Walks the access layer's device list once and copies what it needs into plain entries. The
 * queries then only filter those entries, in list order, without asking the access layer again.
 */
#include "CommandLine/DeviceSnapshot.h"

#include "HidUtil/HidUtil.h"

DeviceSnapshot DeviceSnapshot::take(HidAccess& access, const juce::String& wantedPath)
{
    DeviceSnapshot snapshot;
    access.buildDeviceList();
    for (auto device = access.getFirstDevice(); device != nullptr; device = access.getNextDevice(device))
    {
        Device entry;
        entry.path = device->getPathText();
        entry.controller = HidUtil::isController(*device, CONTROLLER_TYPE);
        entry.version = HidUtil::decodeVersion(device->getVersionNumber());
        entry.userMayOpen = device->userMayOpen();
        entry.atWantedPath = device->isAtPath(wantedPath);
        snapshot.m_devices.push_back(entry);
    }
    // Only after the loop, since each step asks for the device after the current one.
    access.releaseDeviceList();
    return snapshot;
}

std::vector<DeviceSnapshot::Device> DeviceSnapshot::controllers() const
{
    std::vector<Device> found;
    for (const auto& device : m_devices)
        if (device.controller)
            found.push_back(device);
    return found;
}

std::optional<DeviceSnapshot::Device> DeviceSnapshot::atWantedPath() const
{
    // The first match in list order wins; no match gives nullopt.
    for (const auto& device : m_devices)
        if (device.atWantedPath)
            return device;
    return std::nullopt;
}
