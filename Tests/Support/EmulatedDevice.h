#pragma once

#include "Platform/HidDevice.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// One simulated HID device for the emulated HID access (EmulatedHid): its
// identity, the reports the host sent it, and a way to send input reports
// back.  By itself it answers nothing (a keyboard, a device of another
// vendor); EmulatedController speaks the controller's transfer protocol.
//
// Thread-safe: the host writes from its worker, tests plug, unplug and read
// from the message thread, replies go out from device-side threads.
class EmulatedDevice : public std::enable_shared_from_this<EmulatedDevice>
{
public:
    using Report = std::vector<uint8_t>;

    // A version number of 0 stands for a device without one.
    EmulatedDevice(int32_t vendorID, int32_t productID, int32_t versionNumber = 0);
    virtual ~EmulatedDevice() = default;

    EmulatedDevice(const EmulatedDevice&) = delete;
    EmulatedDevice& operator=(const EmulatedDevice&) = delete;

    int32_t getVendorID() const noexcept { return m_vendorID; }
    int32_t getProductID() const noexcept { return m_productID; }
    int32_t getVersionNumber() const noexcept { return m_versionNumber; }

    // Every output report the host sent, in order, as the device received it
    // (the payload after the report ID: 64 bytes for the program's reports).
    std::vector<Report> receivedReports() const;
    size_t receivedReportCount() const;

    // A device the host may not open (missing permission): it is listed and
    // announced, but cannot be scheduled.
    void setOpenable(bool openable);
    bool isOpenable() const;
    // The host's output reports fail (the device refuses them); not recorded.
    void setRejectWrites(bool reject);

    // Sends an input report to the host, from any thread.  Lost while the
    // device is unplugged or not opened by the host, as with real hardware.
    void sendInputReport(const Report& report);
    // Pulls the device off the bus, from any thread (no effect if unplugged).
    void unplug();
    bool isPlugged() const;

    // The bus side, used by EmulatedHid: the host's handle for the device while
    // it is plugged, and how the device unplugs itself.
    void connect(std::weak_ptr<HidDevice> handle, std::function<void()> unplugFromBus);
    void disconnect();
    // A report written by the host; false when the device refuses it.
    bool receiveOutputReport(const uint8_t* data, size_t length);

protected:
    // Called on the writer's thread after a report has been recorded, with
    // its index in receivedReports().
    virtual void onOutputReport(const Report& report, size_t index);

private:
    const int32_t m_vendorID;
    const int32_t m_productID;
    const int32_t m_versionNumber;

    mutable std::mutex m_lock;
    std::vector<Report> m_received;
    bool m_openable = true;
    bool m_rejectWrites = false;
    std::weak_ptr<HidDevice> m_handle;
    std::function<void()> m_unplugFromBus;
};
