#pragma once

#include "includes/includes.h"

#include "HidHandler/HidHandler.h"
#include "HidUtil/HidExchange.h"
#include "Platform/HidAccess.h"

#include <mutex>

// Accepted USB product IDs, indexed by the device-type index given to
// HidUtil::initialize.  Index 0 (no valid update file) holds product ID 0,
// which no controller has, so that the controller is then never taken.
extern const int32_t HidDeviceType[2];

// The controller's USB vendor ID, the same for every device type.
constexpr int32_t HID_VENDOR_ID = 48921; // 0xBF19

// Finds the controller among the HID devices by vendor and product ID and by
// the interface it offers (isControllerInterface), holds at most one at a
// time, follows its arrival and removal, receives its input reports into a
// 64-byte buffer, sends its output reports and decodes the firmware version
// it reports.  It carries report bytes unchanged both ways.
//
// Everything runs on the message thread except deviceOutput and
// deviceExchange, which the transfer worker calls.  The one lock orders
// their taking of the device with letting it go; it is never held while a
// report is being written (the device's write then fails as the device has
// gone), so that letting the device go never waits for the device.
//
// A device of the wanted kind that this user may not open is not held but
// remembered (isAccessDenied), until it goes, a device is taken, or access is
// granted and it is taken itself.
class HidUtil
{
public:
    HidUtil();
    virtual ~HidUtil();

    // False when another HidUtil is already initialised in the process.
    bool initialize(HidHandler* handler, int type);
    // Before initialize: of the devices of the wanted kind, only the one at
    // this path (as HidDevice::isAtPath takes it) is wanted; empty: any.
    void setWantedPath(const juce::String& path) { m_wantedPath = path; }
    void finalize();

    // Whether a device is held after the call.  Also arms the arrival
    // notification, so that a later arrival or a return after removal is seen.
    bool deviceMatching();
    // The held device's version in decimal form (105 for 1.05); 0 without one.
    int deviceVersion();
    // Where the system keeps the held device; empty without one.
    juce::String devicePathText() const { return m_device != nullptr ? m_device->getPathText() : juce::String(); }
    // A release number (BCD, one decimal digit per nibble) in that form.
    static int decodeVersion(int32_t releaseNumber);
    // Whether the device is a controller of the type (an index into
    // HidDeviceType).
    static bool isController(const HidDevice& device, int type);
    // Copies the last input report (at most len bytes); the count copied.
    unsigned int deviceInput(unsigned char* dst, unsigned int len);
    // Sends one output report of len bytes with report ID 0; true when sent.
    bool deviceOutput(unsigned char* data, unsigned int len);

    // Worker thread.  Sends one output report to the device taken as
    // `generation` (nothing to any other), waiting for the device to take it
    // for up to `writeTimeoutMs`, and waits for its answer, which comes
    // straight from the thread that reads the device.  The write and the
    // wait end early once `stop` is set and interruptExchange() is called.
    HidExchange deviceExchange(const unsigned char* data, unsigned int len, int timeoutMs, uint64_t generation,
                               const std::atomic<bool>& stop,
                               int writeTimeoutMs = HidWriteBound::DEFAULT_TIMEOUT_MS);
    // Any thread: wakes a deviceExchange writing or waiting for an answer.
    void interruptExchange();

    // The controller's own interface: 64-byte input and output reports,
    // without a report ID, on a vendor-defined usage page.  A device of the
    // controller's vendor and product that offers no such collection is
    // another interface of it (or another function), never taken.
    static bool isControllerInterface(const HidCollection& collection);

    // Worker thread.  Claims the device taken as `generation` for one update
    // (HidDevice::claimForUpdate), before its first report; failed when no
    // such device is held.  The same thread releases it, also after the
    // device has gone.
    HidClaim claimDevice(uint64_t generation);
    void releaseClaim();

    // Any thread.  Counts the devices taken: each one has a number of its
    // own, so that a transfer never talks to a device that arrived after the
    // one it began with.  0 before the first.
    uint64_t deviceGeneration() const noexcept { return m_generation.load(); }

    // A device of the wanted kind is present that this user may not open.
    bool isAccessDenied() const noexcept { return m_deniedDevice != nullptr; }

    // Message thread.  While on, the held device's input reports reach the
    // handler in batches, at deliverBatchedInput (see HidDevice); it stays on
    // for a device taken meanwhile.
    void setInputBatching(bool batching);
    void deliverBatchedInput();

    // The one initialised HidUtil of the process, or null.
    static HidUtil* m_pinstance;

    // Notification handlers, called by the HID access layer.
    static void Handle_DeviceMatchingCallback(void* context, int result, void* sender, HidDeviceRef device);
    static void Handle_IOHIDDeviceRemovalCallback(void* context, int result, void* sender);
    static void Handle_DeniedDeviceRemovalCallback(void* context, int result, void* sender);
    static void Handle_IOHIDDeviceIOHIDReportCallback(void* context, int result, void* sender,
                                                      HidReportType type, uint32_t reportID, uint8_t* report,
                                                      int64_t reportLength);

    static constexpr unsigned int REPORT_SIZE = 64;

private:
    enum class Check
    {
        taken,
        denied,       // wanted, but this user may not open it
        notTaken
    };

    bool deviceRemoval();
    // The device held, kept alive for the caller, or null (also when it is
    // not the one `generation` names, where given).
    std::shared_ptr<HidDevice> heldDevice(const uint64_t* generation);
    static HidExchange::Result awaitAnswer(HidDevice& device, std::vector<uint8_t>& reply, int timeoutMs,
                                           const std::atomic<bool>& stop);
    void registerDeviceMatching();
    bool checkID(HidDeviceRef device);
    Check checkDevice(HidDeviceRef device);
    bool isWanted(HidDeviceRef device) const;
    void clearReport();
    void armNotifications(HidDeviceRef device);
    void disarmNotifications(HidDeviceRef device);
    void rememberDenied(HidDeviceRef device);
    void forgetDenied(bool unwatch);
    void tellAccessChanged();

    HidHandler* m_pHandler;
    int32_t m_type;
    juce::String m_wantedPath;
    HidDeviceRef m_device;
    unsigned char* m_pReport;
    uint32_t m_reportLength;
    bool m_matchingRegistered;

    // Orders taking the held device for a report with letting it go.
    juce::CriticalSection m_deviceLock;
    // The backend this object works with, fixed at initialisation.
    HidAccess* m_pAccess;

    std::atomic<uint64_t> m_generation { 0 };
    bool m_inputBatching = false;
    HidDeviceRef m_deniedDevice = nullptr;

    // The device a worker waits on for an answer, so that it can be woken.
    std::mutex m_waitLock;
    std::weak_ptr<HidDevice> m_waitingOn;

    // The device claimed for an update (worker thread), kept until released.
    std::shared_ptr<HidDevice> m_claimed;

    JUCE_DECLARE_NON_COPYABLE(HidUtil)
};
