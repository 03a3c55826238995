#pragma once

#include "Platform/HidBackend.h"

#include <memory>
#include <vector>

// Stand-in devices (PipeDevice) as the devices of a HID backend, in the
// order given: the device link finds, takes and writes to them as to the
// system's devices.
class StandInBackend : public HidBackend
{
public:
    explicit StandInBackend(std::vector<std::shared_ptr<HidDevice>> devices) : m_devices(std::move(devices)) {}
    ~StandInBackend() override { closeAll(); }

protected:
    std::vector<DevicePtr> listDevices() override { return m_devices; }

private:
    std::vector<DevicePtr> m_devices;
};
