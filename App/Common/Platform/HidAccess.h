#pragma once

#include "Platform/HidDevice.h"

// The HID access layer: what the device link needs from the system's HID
// stack, with one backend per platform behind it (and an emulated one for the
// tests).  It offers
//   - a list of the HID devices present, built on request and walked first to
//     next in a stable order, with each device's vendor ID, product ID and
//     release number (0 when missing);
//   - an arrival notification for every HID device that appears afterwards;
//   - per device: scheduling (opening it for report exchange; a device that
//     cannot be opened is not scheduled), a removal notification, input
//     reports written into the holder's buffer (never more than its size)
//     before the holder is told the report's length, and a synchronous output
//     report whose answer the sender can wait for (the device's reply slot);
//   - a device this user may not open is watched instead: when its access
//     may have changed it is announced again through the arrival
//     notification, and when it goes, its removal notification runs.
// Every notification runs on the message thread.  Everything except setReport
// is called on the message thread; setReport may be called from any thread,
// also while the device is unscheduled on the message thread.
//
// Devices must be created with std::make_shared (they post their reports to
// the message thread under their own ownership).
class HidAccess
{
public:
    virtual ~HidAccess() = default;

    // The device list: a snapshot of the devices present.  Building it also
    // starts watching for arrivals (they are delivered once the matching
    // callback is registered), so that a device that appears while the list
    // is walked is not missed.
    virtual bool buildDeviceList() = 0;
    virtual HidDeviceRef getFirstDevice() = 0;
    virtual HidDeviceRef getNextDevice(HidDeviceRef device) = 0;
    virtual void releaseDeviceList() = 0;

    // Called for every HID device that arrives.  A null callback stops
    // watching; no arrival is delivered after it.
    virtual void registerDeviceMatchingCallback(HidDeviceCallback callback, void* context) = 0;

    // Opens the device and starts delivering its notifications.  A device
    // this user may not open is watched until it is unscheduled.
    virtual HidOpenResult scheduleDevice(HidDeviceRef device) = 0;
    // Stops its notifications (also those already queued) and closes it, or
    // stops watching it.
    virtual void unscheduleDevice(HidDeviceRef device) = 0;

    // Sends one report synchronously: `length` bytes of payload with the
    // report ID given apart, waiting for the device within the bound (see
    // HidWriteBound).  HID_RESULT_SUCCESS when the device took it;
    // HID_RESULT_GONE when the device went (or was let go) first, and
    // HID_RESULT_INTERRUPTED when the bound's flag cut the write short.
    // The device's reply slot is armed at the moment the report is handed
    // over, so that only what the device sends after it counts as the answer.
    virtual int setReport(HidDeviceRef device, HidReportType type, uint32_t reportID, const uint8_t* data,
                          size_t length, const HidWriteBound& bound) = 0;

    // Whether the backend itself writes a line on the standard error for a
    // device this user may not open (the window program's explanation).  A
    // program that says so in its own words turns it off.
    void setExplainsDenials(bool explains) noexcept { m_explainsDenials = explains; }
    bool explainsDenials() const noexcept { return m_explainsDenials; }

    // Per-device notifications; a null callback disarms.
    static void registerRemovalCallback(HidDeviceRef device, HidRemovalCallback callback, void* context);
    static void registerInputReportCallback(HidDeviceRef device, uint8_t* buffer, uint32_t bufferSize,
                                            HidReportCallback callback, void* context);

    // The backend in use: the platform's own, unless a ScopedInstall has put
    // another one in its place.
    static HidAccess& get();
    // The platform's backend (defined by the platform folder).
    static HidAccess& platform();

    // Puts another backend (the emulated devices of the tests and the demo
    // build) in place of the platform's for its lifetime.  Message thread;
    // install before the device link is initialised and remove after it is
    // finalised.
    class ScopedInstall
    {
    public:
        explicit ScopedInstall(HidAccess& backend);
        ~ScopedInstall();

        ScopedInstall(const ScopedInstall&) = delete;
        ScopedInstall& operator=(const ScopedInstall&) = delete;

    private:
        HidAccess* m_pPrevious;
    };

private:
    static std::atomic<HidAccess*> m_pInstalled;
    bool m_explainsDenials = true;
};
