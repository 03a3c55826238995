#pragma once

#include "Platform/HidAccess.h"

#include <functional>
#include <memory>
#include <vector>

// What every backend of the HID access layer has in common: the device list
// and its walk, the devices held open (scheduled), the devices this user may
// not open (watched until they go or may be opened), the arrival
// notification, and handing reports to the device.  A backend adds only how
// devices are found and how the system tells of arrivals, removals and
// changes of access; each device opens, closes and writes itself (HidDevice).
//
// Message thread, as HidAccess, except setReport.
class HidBackend : public HidAccess
{
public:
    ~HidBackend() override;

    bool buildDeviceList() override;
    HidDeviceRef getFirstDevice() override;
    HidDeviceRef getNextDevice(HidDeviceRef device) override;
    void releaseDeviceList() override;

    void registerDeviceMatchingCallback(HidDeviceCallback callback, void* context) override;

    HidOpenResult scheduleDevice(HidDeviceRef device) override;
    void unscheduleDevice(HidDeviceRef device) override;

    int setReport(HidDeviceRef device, HidReportType type, uint32_t reportID, const uint8_t* data, size_t length,
                  const HidWriteBound& bound) override;

protected:
    using DevicePtr = std::shared_ptr<HidDevice>;
    using DeviceTest = std::function<bool(const HidDevice& device)>;

    // The devices present now, in an order that stays the same for the same
    // devices.
    virtual std::vector<DevicePtr> listDevices() = 0;

    // Before each listing: arrivals from here on must not be missed (they
    // may wait until watchArrivals(true)).
    virtual void prepareWatch() {}
    // Arrivals are (true) or are no longer (false) wanted.
    virtual void watchArrivals(bool watching) { (void) watching; }
    // A device this user may not open: whoever may tell of a change of its
    // access is asked to (true), or no longer (false).
    virtual void watchAccess(HidDevice& device, bool watching)
    {
        (void) device;
        (void) watching;
    }

    // Whether anyone listens for arrivals; announce() does nothing otherwise.
    bool wantsArrivals() const noexcept { return m_matchingCallback != nullptr; }
    // Tells the listener that the device has arrived (or may now be opened).
    void announce(HidDeviceRef device);
    // The devices for which `isIt` holds have gone: their holders are told,
    // held ones through their removal notification (a write in progress
    // fails at once), watched ones through their departure.
    void devicesGone(const DeviceTest& isIt);
    // The watched devices for which `isIt` holds may now be opened: they are
    // announced again, so that their holder tries once more.
    void announceWatched(const DeviceTest& isIt);

    // Closes every held device and forgets every watched and listed one.
    // Backends call it in their destructor after they have stopped watching.
    void closeAll();

private:
    std::vector<DevicePtr> m_deviceList;
    std::vector<DevicePtr> m_scheduled;
    std::vector<DevicePtr> m_denied;

    HidDeviceCallback m_matchingCallback = nullptr;
    void* m_matchingContext = nullptr;
};
