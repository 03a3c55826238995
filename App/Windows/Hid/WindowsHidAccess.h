#pragma once

#include "Platform/HidBackend.h"

#include "Hid/HidInterfaceWatch.h"
#include "Hid/WindowsHidDevice.h"

#include <memory>
#include <string>
#include <vector>

// The HID access layer on Windows: SetupAPI and hid.dll for the device list,
// overlapped I/O on each held device (WindowsHidDevice), and the system's
// announcements of HID interfaces for arrivals and removals
// (HidInterfaceWatch).  Waiting for a device costs nothing; a held device has
// a reader thread of its own.
//
// Windows opens HID devices to every user: no device is ever reported as
// denied, and there is no access to watch.
class WindowsHidAccess : public HidBackend
{
public:
    explicit WindowsHidAccess(
        HidInterfaceWatch::ConfigurationManager manager = HidInterfaceWatch::ConfigurationManager::lookUp());
    ~WindowsHidAccess() override;

    // Where arrivals and removals come from while watched, else null.
    const HidInterfaceWatch* getWatch() const noexcept { return m_watch.get(); }

protected:
    std::vector<DevicePtr> listDevices() override;
    void prepareWatch() override;
    void watchArrivals(bool watching) override;

private:
    static std::vector<std::wstring> listInterfacePaths();

    void interfaceChanged(HidInterfaceWatch::Change change, const std::wstring& path);

    const HidInterfaceWatch::ConfigurationManager m_manager;
    std::unique_ptr<HidInterfaceWatch> m_watch;
};
