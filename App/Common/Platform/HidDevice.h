#pragma once

#include "includes/includes.h"
#include "Platform/HidReplySlot.h"
#include "Platform/HidReportDescriptor.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class HidDevice;

// A device as the HID access layer hands it out: a plain pointer that stays
// valid while the device is in the built device list, during the arrival
// notification that presents it, and while it is scheduled.  Holders that
// want it longer schedule it (as a taken device is).
using HidDeviceRef = HidDevice*;

enum class HidReportType
{
    input,
    output,
    feature
};

// Result codes of the layer's operations and notifications.
enum HidResult : int
{
    HID_RESULT_SUCCESS = 0,
    HID_RESULT_ERROR = -1,
    HID_RESULT_GONE = -2,        // a write: the device went, or was let go
    HID_RESULT_INTERRUPTED = -3  // a write: cut short by the sender's flag
};

// How long a write may wait for the device to take a report, and the flag
// that cuts it short: once it is set, HidDevice::interruptWrite ends a write
// in progress at once.  Windows keeps to the bound; on Linux hidraw's write
// is the kernel's, which gives up after 5 s (usbhid) and cannot be cut.
struct HidWriteBound
{
    static constexpr int DEFAULT_TIMEOUT_MS = 5000;

    int timeoutMs = DEFAULT_TIMEOUT_MS;
    const std::atomic<bool>* cut = nullptr;
};

// What claiming a device for an update came to (HidDevice::claimForUpdate).
enum class HidClaim
{
    taken,
    busy,     // another program, or another user's or session's instance, holds it
    failed    // not open, or the system gave no answer
};

// What opening a device for report exchange came to.
enum class HidOpenResult
{
    opened,
    denied,   // the device is there, but this user may not open it
    failed    // gone, or any other error
};

// Notification handlers.  Every notification runs on the message thread.
using HidDeviceCallback = void (*)(void* context, int result, void* sender, HidDeviceRef device);
using HidRemovalCallback = void (*)(void* context, int result, void* sender);
using HidReportCallback = void (*)(void* context, int result, void* sender, HidReportType type,
                                   uint32_t reportID, uint8_t* report, int64_t reportLength);

// One HID device as a backend of the access layer sees it: its identity, the
// notifications armed on it, and how it is opened, closed and written to,
// which each backend's device class supplies.
//
// Notifications travel through "sessions": a session begins when the device
// is scheduled and ends when it is unscheduled.  Backend threads post input
// reports and removals tagged with the session they belong to; on the message
// thread anything from an ended session is dropped, so nothing reaches a
// holder after it has let the device go, even when it was already queued.
//
// Input reports also go, on the backend's own thread, to the device's reply
// slot, where the sender of the last output report waits for its answer.
class HidDevice : public std::enable_shared_from_this<HidDevice>
{
public:
    // Properties missing on the device are given as 0; `collections` are
    // the top-level collections it offers (none where they are not known).
    HidDevice(int32_t vendorID, int32_t productID, int32_t versionNumber, std::vector<HidCollection> collections);
    virtual ~HidDevice() = default;

    HidDevice(const HidDevice&) = delete;
    HidDevice& operator=(const HidDevice&) = delete;

    int32_t getVendorID() const noexcept { return m_vendorID; }
    int32_t getProductID() const noexcept { return m_productID; }
    // The release number, BCD-coded (0x0105 for 1.05).
    int32_t getVersionNumber() const noexcept { return m_versionNumber; }
    const std::vector<HidCollection>& getCollections() const noexcept { return m_collections; }

    // Message thread.  Opens the device for report exchange and begins a
    // session (a device already open stays so); `denied` when this user may
    // not open it.
    virtual HidOpenResult open() = 0;
    // Message thread.  Ends the session and closes the device.
    virtual void close() = 0;
    // Any thread.  Sends `length` bytes after the report ID, waiting for the
    // device to take them within the bound; HID_RESULT_SUCCESS when it took
    // the whole report.
    virtual int write(uint32_t reportID, const uint8_t* data, size_t length, const HidWriteBound& bound) = 0;
    // Any thread.  The device has gone: a write in progress, and every later
    // one until the device is opened again, fails as soon as it can.
    virtual void abortWrite() {}
    // Any thread.  Wakes a write in progress to look at its bound's flag.
    virtual void interruptWrite() {}

    // Where the system keeps the device, as a user names it (a hidraw node,
    // a device interface path); empty where it has no such name.
    virtual juce::String getPathText() const { return {}; }
    // Whether `path`, as a user typed it, names this device.
    virtual bool isAtPath(const juce::String& path) const { return path.isNotEmpty() && path == getPathText(); }
    // Whether this user may open the device, where the system decides that
    // per device and user (hidraw nodes); empty where it does not.
    virtual std::optional<bool> userMayOpen() const { return std::nullopt; }

    // Message thread.  A null callback disarms.
    void setRemovalCallback(HidRemovalCallback callback, void* context);
    void setInputReportCallback(uint8_t* buffer, uint32_t bufferSize, HidReportCallback callback,
                                void* context);

    // Message thread, used by the backends when they schedule and unschedule.
    uint64_t beginSession();
    void endSession();

    // Any thread.  0 while the device is not scheduled.
    uint64_t getCurrentSession() const noexcept { return m_session.load(); }
    bool isScheduled() const noexcept { return getCurrentSession() != 0; }

    // Any thread: hands a report or the removal over to the message thread.
    void postInputReport(uint64_t session, const uint8_t* report, size_t length);
    void postRemoval(uint64_t session);

    // Message thread: the same, for backends whose events already arrive there.
    void deliverInputReport(uint64_t session, const std::vector<uint8_t>& report);
    void deliverRemoval(uint64_t session);
    // Message thread: a device that is watched but not open (access denied)
    // has gone.
    void deliverDeparture();

    // A claim on this controller for the length of one update, held across
    // users, sessions and programs: two programs that each take it before
    // their first report can never both talk to it, which would leave it
    // half-written (each would take the other's answers for its own).  Called
    // by the sender on its own thread, which also releases it; letting the
    // device go, or the end of the process, releases it too.  A device no
    // other program can reach takes it at once.
    virtual HidClaim claimForUpdate() { return HidClaim::taken; }
    virtual void releaseUpdateClaim() {}

    // The answer to the output report sent last: backends arm it as they hand
    // a report over; the sender waits on it.
    HidReplySlot& replySlot() noexcept { return m_replySlot; }

    // Message thread.  While batching, posted input reports wait, in order,
    // for deliverBatchedInput instead of waking the message thread one by
    // one: during a transfer, whose answers go to the reply slot, the holder
    // takes them a few times a second.  A removal delivers them first.
    void setInputBatching(bool batching);
    void deliverBatchedInput();

private:
    bool isCurrent(uint64_t session) const noexcept;
    bool batched(uint64_t session, const uint8_t* report, size_t length);

    const int32_t m_vendorID;
    const int32_t m_productID;
    const int32_t m_versionNumber;
    const std::vector<HidCollection> m_collections;

    HidReplySlot m_replySlot;

    std::mutex m_batchLock;
    bool m_batching = false;
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> m_batch;

    std::atomic<uint64_t> m_session { 0 };
    uint64_t m_lastSession = 0;
    bool m_removalDelivered = false;

    HidRemovalCallback m_removalCallback = nullptr;
    void* m_removalContext = nullptr;

    HidReportCallback m_inputCallback = nullptr;
    void* m_inputContext = nullptr;
    uint8_t* m_inputBuffer = nullptr;
    uint32_t m_inputBufferSize = 0;
};
