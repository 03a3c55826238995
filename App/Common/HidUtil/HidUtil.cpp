#include "HidUtil/HidUtil.h"

#include <algorithm>

// Indexed by m_type; isWanted() compares the entry with the device's product ID.
const int32_t HidDeviceType[2] = { 0, 4 };

// The one initialised object of the process, or null. The input report callback finds its object
// through it.
HidUtil* HidUtil::m_pinstance = nullptr;

HidUtil::HidUtil()
    : m_pHandler(nullptr),
      m_type(0),
      m_device(nullptr),
      m_pReport(new unsigned char[REPORT_SIZE]),
      m_reportLength(0),
      m_matchingRegistered(false),
      m_pAccess(nullptr)
{
}

HidUtil::~HidUtil()
{
    // Must come before the buffer is deleted: it disarms the input callback that was registered
    // with this buffer, and it clears the buffer when a device is let go.
    finalize();
    delete[] m_pReport;
    m_pReport = nullptr;
}

bool HidUtil::initialize(HidHandler* handler, int type)
{
    // A refused object keeps a null m_pAccess, which is why deviceMatching() and finalize()
    // compare m_pinstance before they use it.
    if (m_pinstance != nullptr)
        return false;

    m_pinstance = this;
    m_pHandler = handler;
    m_type = type;
    m_pAccess = &HidAccess::get();
    m_pAccess->buildDeviceList();
    return true;
}

void HidUtil::finalize()
{
    releaseClaim();
    deviceRemoval();
    forgetDenied(true);

    // Only the initialised object owns the device list and the arrival
    // notification: a HidUtil that was refused must leave them to the one
    // that holds them.
    if (m_pinstance == this)
    {
        m_pAccess->releaseDeviceList();
        m_pAccess->registerDeviceMatchingCallback(nullptr, nullptr);
        m_pinstance = nullptr;
    }

    m_pHandler = nullptr;
}

bool HidUtil::deviceMatching()
{
    if (m_device != nullptr)
        return true;

    if (m_pinstance != this)
        return false;

    bool taken = false;
    // Ends at the first device taken. One that may not be opened does not end the scan, so a
    // second one that can be opened is still found.
    for (auto device = m_pAccess->getFirstDevice(); device != nullptr && !taken;
         device = m_pAccess->getNextDevice(device))
        taken = checkID(device);

    // Registered even when the scan took a device, so that one plugged in after a removal is
    // announced.
    registerDeviceMatching();
    return taken;
}

void HidUtil::registerDeviceMatching()
{
    if (m_matchingRegistered)
        return;

    m_matchingRegistered = true;
    m_pAccess->registerDeviceMatchingCallback(Handle_DeviceMatchingCallback, m_pinstance);
}

bool HidUtil::isControllerInterface(const HidCollection& collection)
{
    return collection.usagePage >= 0xFF00 && collection.inputReportSize == REPORT_SIZE
           && collection.outputReportSize == REPORT_SIZE && !collection.numberedReports;
}

bool HidUtil::isController(const HidDevice& device, int type)
{
    const bool knownType = type >= 0 && type < static_cast<int32_t>(std::size(HidDeviceType));
    const auto& collections = device.getCollections();
    return knownType && device.getVendorID() == HID_VENDOR_ID && device.getProductID() == HidDeviceType[type]
           && std::any_of(collections.begin(), collections.end(), isControllerInterface);
}

bool HidUtil::isWanted(HidDeviceRef device) const
{
    return isController(*device, m_type) && (m_wantedPath.isEmpty() || device->isAtPath(m_wantedPath));
}

bool HidUtil::checkID(HidDeviceRef device)
{
    return checkDevice(device) == Check::taken;
}

HidUtil::Check HidUtil::checkDevice(HidDeviceRef device)
{
    if (m_device != nullptr || device == nullptr || !isWanted(device))
        return Check::notTaken;

    // Arm and open before taking: a device that cannot be opened (gone, or
    // no permission) is not held, and the worker never sees it.
    armNotifications(device);
    const auto opened = m_pAccess->scheduleDevice(device);
    if (opened != HidOpenResult::opened)
    {
        disarmNotifications(device);
        if (opened == HidOpenResult::denied)
            rememberDenied(device);
        else if (device == m_deniedDevice)
            forgetDenied(true); // gone meanwhile: the access layer watches it no more
        return opened == HidOpenResult::denied ? Check::denied : Check::notTaken;
    }

    {
        const juce::ScopedLock lock(m_deviceLock);
        m_device = device;
        clearReport();
        ++m_generation;
    }
    device->setInputBatching(m_inputBatching);
    // The access layer ended the watch of this device when it opened it;
    // another one watched is let go.
    if (m_deniedDevice == device)
        m_deniedDevice = nullptr;
    else
        forgetDenied(true);
    return Check::taken;
}

void HidUtil::armNotifications(HidDeviceRef device)
{
    HidAccess::registerRemovalCallback(device, Handle_IOHIDDeviceRemovalCallback, this);
    // The report's bytes are read from m_pReport later; the callback itself notes only their
    // length.
    HidAccess::registerInputReportCallback(device, m_pReport, REPORT_SIZE, Handle_IOHIDDeviceIOHIDReportCallback,
                                           this);
}

void HidUtil::disarmNotifications(HidDeviceRef device)
{
    HidAccess::registerRemovalCallback(device, nullptr, nullptr);
    HidAccess::registerInputReportCallback(device, m_pReport, REPORT_SIZE, nullptr, nullptr);
}

// The first wanted device this user may not open is remembered and watched
// (by the access layer) until it goes or can be opened; any further one is
// let go at once.
void HidUtil::rememberDenied(HidDeviceRef device)
{
    // The device already remembered passes this test when it is denied again, and is simply
    // registered once more.
    if (m_deniedDevice != nullptr && m_deniedDevice != device)
    {
        m_pAccess->unscheduleDevice(device);
        return;
    }
    m_deniedDevice = device;
    HidAccess::registerRemovalCallback(device, Handle_DeniedDeviceRemovalCallback, this);
}

void HidUtil::forgetDenied(bool unwatch)
{
    if (m_deniedDevice == nullptr)
        return;
    HidAccess::registerRemovalCallback(m_deniedDevice, nullptr, nullptr);
    if (unwatch)
        m_pAccess->unscheduleDevice(m_deniedDevice);
    m_deniedDevice = nullptr;
}

void HidUtil::tellAccessChanged()
{
    if (m_pHandler != nullptr)
        m_pHandler->accessCallBack();
}

bool HidUtil::deviceRemoval()
{
    if (m_device == nullptr)
        return false;

    HidDeviceRef device = nullptr;
    {
        const juce::ScopedLock lock(m_deviceLock);
        device = m_device;
        m_device = nullptr;
        clearReport();
    }
    // Let go outside the lock: closing may wait for the device's reader to
    // end, and the worker must not wait for that to learn that it has gone.
    disarmNotifications(device);
    m_pAccess->unscheduleDevice(device);
    return true;
}

void HidUtil::clearReport()
{
    std::memset(m_pReport, 0, REPORT_SIZE);
    m_reportLength = 0;
}

int HidUtil::deviceVersion()
{
    if (m_device == nullptr)
        return 0;

    return decodeVersion(m_device->getVersionNumber());
}

// Nibbles above 9 are taken as they come (0x01A0 gives 200).
int HidUtil::decodeVersion(int32_t v)
{
    return (v / 4096) * 1000 + ((v % 4096) / 256) * 100 + ((v % 256) / 16) * 10 + (v % 16);
}

unsigned int HidUtil::deviceInput(unsigned char* dst, unsigned int len)
{
    if (dst == nullptr || len == 0 || m_device == nullptr)
        return 0;

    // A destination shorter than the report gets only its beginning.
    const unsigned int count = std::min(m_reportLength, len);
    std::memcpy(dst, m_pReport, count);
    return count;
}

std::shared_ptr<HidDevice> HidUtil::heldDevice(const uint64_t* generation)
{
    const juce::ScopedLock lock(m_deviceLock);
    if (m_device == nullptr || (generation != nullptr && m_generation.load() != *generation))
        return nullptr;
    return m_device->weak_from_this().lock();
}

bool HidUtil::deviceOutput(unsigned char* data, unsigned int len)
{
    if (data == nullptr || len == 0)
        return false;

    // Kept alive for the write, also if it is let go meanwhile (the write
    // then fails).
    const auto device = heldDevice(nullptr);
    return device != nullptr
           && m_pAccess->setReport(device.get(), HidReportType::output, 0, data, len, {}) == HID_RESULT_SUCCESS;
}

HidExchange HidUtil::deviceExchange(const unsigned char* data, unsigned int len, int timeoutMs,
                                    uint64_t generation, const std::atomic<bool>& stop, int writeTimeoutMs)
{
    HidExchange exchange;
    if (data == nullptr || len == 0)
        return exchange;

    // Kept alive for the write and the wait, also if it is let go meanwhile.
    const auto device = heldDevice(&generation);
    if (device == nullptr)
        return exchange;
    {
        // Published before the write looks at `stop`: a stop either comes
        // before that look or finds the device here to interrupt.
        const std::lock_guard<std::mutex> waitLock(m_waitLock);
        m_waitingOn = device;
    }

    switch (m_pAccess->setReport(device.get(), HidReportType::output, 0, data, len, { writeTimeoutMs, &stop }))
    {
        case HID_RESULT_SUCCESS: exchange.result = awaitAnswer(*device, exchange.reply, timeoutMs, stop); break;
        case HID_RESULT_GONE: exchange.result = HidExchange::deviceGone; break;
        case HID_RESULT_INTERRUPTED: exchange.result = HidExchange::stopped; break;
        default: exchange.result = HidExchange::sendFailed; break;
    }

    const std::lock_guard<std::mutex> waitLock(m_waitLock);
    m_waitingOn.reset();
    return exchange;
}

HidExchange::Result HidUtil::awaitAnswer(HidDevice& device, std::vector<uint8_t>& reply, int timeoutMs,
                                         const std::atomic<bool>& stop)
{
    switch (device.replySlot().wait(reply, timeoutMs, stop))
    {
        case HidReplySlot::Outcome::reply: return HidExchange::answered;
        case HidReplySlot::Outcome::timedOut: return HidExchange::timedOut;
        case HidReplySlot::Outcome::interrupted: return HidExchange::stopped;
        case HidReplySlot::Outcome::closed: break;
    }
    return HidExchange::deviceGone;
}

HidClaim HidUtil::claimDevice(uint64_t generation)
{
    releaseClaim();
    auto device = heldDevice(&generation);
    if (device == nullptr)
        return HidClaim::failed;

    // Taken outside the device lock: the message thread may let the device
    // go meanwhile, and the claim then ends with it.
    const auto claim = device->claimForUpdate();
    if (claim == HidClaim::taken)
        m_claimed = std::move(device);
    return claim;
}

void HidUtil::releaseClaim()
{
    if (m_claimed != nullptr)
        m_claimed->releaseUpdateClaim();
    m_claimed.reset();
}

void HidUtil::setInputBatching(bool batching)
{
    // Remembered also without a device: checkDevice() applies it to the next one taken.
    m_inputBatching = batching;
    if (m_device != nullptr)
        m_device->setInputBatching(batching);
}

void HidUtil::deliverBatchedInput()
{
    if (m_device != nullptr)
        m_device->deliverBatchedInput();
}

void HidUtil::interruptExchange()
{
    const std::lock_guard<std::mutex> waitLock(m_waitLock);
    if (auto device = m_waitingOn.lock())
    {
        device->interruptWrite();
        device->replySlot().interrupt();
    }
}

void HidUtil::Handle_DeviceMatchingCallback(void* context, int, void*, HidDeviceRef device)
{
    auto* self = static_cast<HidUtil*>(context);
    if (self == nullptr)
        return;

    // Compared afterwards, so that the handler hears only of a change: a second denied device
    // beside the first one is not reported.
    const bool wasDenied = self->isAccessDenied();
    if (self->checkDevice(device) == Check::taken)
    {
        if (self->m_pHandler != nullptr)
            self->m_pHandler->matchingCallBack();
    }
    else if (self->isAccessDenied() != wasDenied)
    {
        self->tellAccessChanged();
    }
}

void HidUtil::Handle_DeniedDeviceRemovalCallback(void* context, int, void* sender)
{
    auto* self = static_cast<HidUtil*>(context);
    // A callback about any device other than the one remembered is ignored.
    if (self == nullptr || sender == nullptr || sender != self->m_deniedDevice)
        return;

    // The access layer has stopped watching it already.
    self->forgetDenied(false);
    self->tellAccessChanged();
}

void HidUtil::Handle_IOHIDDeviceRemovalCallback(void* context, int, void* sender)
{
    auto* self = static_cast<HidUtil*>(context);
    if (self == nullptr || sender == nullptr || self->m_device == nullptr)
        return;

    // Let go before the handler is told, so that the handler already finds no device held and an
    // empty report.
    self->deviceRemoval();
    if (self->m_pHandler != nullptr)
        self->m_pHandler->removalCallBack();
}

void HidUtil::Handle_IOHIDDeviceIOHIDReportCallback(void*, int, void*, HidReportType, uint32_t, uint8_t*,
                                                    int64_t reportLength)
{
    // Null after finalize(), so a report that arrives late is dropped.
    auto* self = m_pinstance;
    if (self == nullptr)
        return;

    // Limited to the size of m_pReport, since deviceInput() copies this many bytes out of it.
    self->m_reportLength = std::min(static_cast<uint32_t>(reportLength), static_cast<uint32_t>(REPORT_SIZE));
    if (self->m_pHandler != nullptr)
        self->m_pHandler->inputCallBack();
}
