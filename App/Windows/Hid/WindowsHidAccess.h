#pragma once

#include "Platform/HidAccess.h"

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
class WindowsHidAccess : public HidAccess
{
public:
    explicit WindowsHidAccess(
        HidInterfaceWatch::ConfigurationManager manager = HidInterfaceWatch::ConfigurationManager::lookUp());
    ~WindowsHidAccess() override;

    bool buildDeviceList() override;
    HidDeviceRef getFirstDevice() override;
    HidDeviceRef getNextDevice(HidDeviceRef device) override;
    void releaseDeviceList() override;

    void registerDeviceMatchingCallback(HidDeviceCallback callback, void* context) override;

    HidOpenResult scheduleDevice(HidDeviceRef device) override;
    void unscheduleDevice(HidDeviceRef device) override;

    int setReport(HidDeviceRef device, HidReportType type, uint32_t reportID, const uint8_t* data,
                  size_t length) override;

    // Where arrivals and removals come from while watched, else null.
    const HidInterfaceWatch* getWatch() const noexcept { return m_watch.get(); }

private:
    using DevicePtr = std::shared_ptr<WindowsHidDevice>;

    static std::vector<std::wstring> listInterfacePaths();
    static std::vector<DevicePtr> enumerate();

    void startWatch();
    void interfaceChanged(HidInterfaceWatch::Change change, const std::wstring& path);
    void deviceAdded(const std::wstring& path);
    void deviceRemoved(const std::wstring& path);

    const HidInterfaceWatch::ConfigurationManager m_manager;

    std::vector<DevicePtr> m_deviceList;
    std::vector<DevicePtr> m_scheduled;
    std::unique_ptr<HidInterfaceWatch> m_watch;

    HidDeviceCallback m_matchingCallback = nullptr;
    void* m_matchingContext = nullptr;
};
