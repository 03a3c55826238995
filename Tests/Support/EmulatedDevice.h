#pragma once

#include "Platform/HidDevice.h"

#include <functional>
#include <memory>
#include <mutex>
#include <set>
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
    // announced, but cannot be scheduled.  Making it openable again tells the
    // host, as a change of a node's access rights does.
    void setOpenable(bool openable);
    bool isOpenable() const;
    // The host's output reports fail (the device refuses them); not recorded.
    void setRejectWrites(bool reject);
    // Only the host's write with this number fails (0 = the first write,
    // refused ones counted too).
    void refuseWrite(size_t attempt);

    // The claim a program takes on the controller for one update.  While
    // another program holds it (claimElsewhere), the host's claim is busy.
    void setClaimedElsewhere(bool claimed);
    // Whether the host holds the claim now.
    bool isClaimedByHost() const;
    // The host's side (EmulatedHid).
    HidClaim takeClaim();
    void releaseClaim();

    // Sends an input report to the host, from any thread.  Lost while the
    // device is unplugged or not opened by the host, as with real hardware.
    void sendInputReport(const Report& report);
    // Several at once: no output report of the host comes in between.
    void sendInputReports(const std::vector<Report>& reports);
    // Pulls the device off the bus, from any thread (no effect if unplugged).
    void unplug();
    bool isPlugged() const;

    // The bus side, used by EmulatedHid: the host's handle for the device while
    // it is plugged, how the device unplugs itself, and how it tells the host
    // that it may be opened now.
    void connect(std::weak_ptr<HidDevice> handle, std::function<void()> unplugFromBus,
                 std::function<void()> accessChanged);
    void disconnect();
    // A report written by the host; false when the device refuses it.  The
    // host's reply slot is armed as the device takes it.
    bool receiveOutputReport(const uint8_t* data, size_t length);

protected:
    // Called on the writer's thread after a report has been recorded, with
    // its index in receivedReports().
    virtual void onOutputReport(const Report& report, size_t index);

private:
    const int32_t m_vendorID;
    const int32_t m_productID;
    const int32_t m_versionNumber;

    // Orders the host's output reports and the device's input reports as a
    // wire does: a group of input reports is never split by an output report.
    std::mutex m_wireLock;
    mutable std::mutex m_lock;
    std::vector<Report> m_received;
    bool m_openable = true;
    bool m_rejectWrites = false;
    bool m_claimedElsewhere = false;
    bool m_claimedByHost = false;
    std::set<size_t> m_refusedAttempts;
    size_t m_attempts = 0;
    std::weak_ptr<HidDevice> m_handle;
    std::function<void()> m_unplugFromBus;
    std::function<void()> m_accessChanged;
};
