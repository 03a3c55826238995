#include "EmulatedDevice.h"

#include <chrono>

const HidCollection EmulatedDevice::CONTROLLER_INTERFACE { 0xFF00, 0x01, 64, 64, false };

EmulatedDevice::EmulatedDevice(int32_t vendorID, int32_t productID, int32_t versionNumber)
    : m_vendorID(vendorID), m_productID(productID), m_versionNumber(versionNumber)
{
}

std::vector<EmulatedDevice::Report> EmulatedDevice::receivedReports() const
{
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_received;
}

size_t EmulatedDevice::receivedReportCount() const
{
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_received.size();
}

void EmulatedDevice::setOpenable(bool openable)
{
    std::function<void()> accessChanged;
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        if (openable && !m_openable)
            accessChanged = m_accessChanged;
        m_openable = openable;
    }
    if (accessChanged)
        accessChanged();
}

bool EmulatedDevice::isOpenable() const
{
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_openable;
}

void EmulatedDevice::setOpeningFails(bool fails)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    m_openingFails = fails;
}

bool EmulatedDevice::openingFails() const
{
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_openingFails;
}

void EmulatedDevice::setClaimedElsewhere(bool claimed)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    m_claimedElsewhere = claimed;
}

bool EmulatedDevice::isClaimedByHost() const
{
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_claimedByHost;
}

HidClaim EmulatedDevice::takeClaim()
{
    const std::lock_guard<std::mutex> lock(m_lock);
    if (m_claimedElsewhere || m_claimedByHost)
        return HidClaim::busy;
    m_claimedByHost = true;
    return HidClaim::taken;
}

void EmulatedDevice::releaseClaim()
{
    const std::lock_guard<std::mutex> lock(m_lock);
    m_claimedByHost = false;
}

void EmulatedDevice::setRejectWrites(bool reject)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    m_rejectWrites = reject;
}

void EmulatedDevice::refuseWrite(size_t attempt)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    m_refusedAttempts.insert(attempt);
}

void EmulatedDevice::setCollections(std::vector<HidCollection> collections)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    m_collections = std::move(collections);
}

std::vector<HidCollection> EmulatedDevice::getCollections() const
{
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_collections;
}

void EmulatedDevice::holdWrites(size_t fromAttempt, bool cuttable)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    m_holdFrom = fromAttempt;
    m_heldCuttable = cuttable;
}

std::vector<int> EmulatedDevice::heldWriteBounds() const
{
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_heldBounds;
}

void EmulatedDevice::interruptHeldWrite()
{
    { const std::lock_guard<std::mutex> lock(m_lock); }
    m_heldWake.notify_all();
}

void EmulatedDevice::sendInputReport(const Report& report)
{
    sendInputReports({ report });
}

void EmulatedDevice::sendInputReports(const std::vector<Report>& reports)
{
    const std::lock_guard<std::mutex> wire(m_wireLock);
    std::shared_ptr<HidDevice> handle;
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        handle = m_handle.lock();
    }
    if (handle == nullptr)
        return;
    for (const auto& report : reports)
        handle->postInputReport(handle->getCurrentSession(), report.data(), report.size());
}

void EmulatedDevice::unplug()
{
    std::function<void()> unplugFromBus;
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        unplugFromBus = m_unplugFromBus;
    }
    // Outside the lock: the bus disconnects the device, which takes it.
    if (unplugFromBus)
        unplugFromBus();
}

bool EmulatedDevice::isPlugged() const
{
    const std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<bool>(m_unplugFromBus);
}

void EmulatedDevice::connect(std::weak_ptr<HidDevice> handle, std::function<void()> unplugFromBus,
                             std::function<void()> accessChanged)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    m_handle = std::move(handle);
    m_unplugFromBus = std::move(unplugFromBus);
    m_accessChanged = std::move(accessChanged);
}

void EmulatedDevice::disconnect()
{
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_handle.reset();
        m_unplugFromBus = nullptr;
        m_accessChanged = nullptr;
    }
    m_heldWake.notify_all();
}

int EmulatedDevice::receiveOutputReport(const uint8_t* data, size_t length, const HidWriteBound& bound)
{
    Report report(data, data + length);
    size_t index = 0;
    bool held = false;
    {
        const std::lock_guard<std::mutex> wire(m_wireLock);
        const std::lock_guard<std::mutex> lock(m_lock);
        const size_t attempt = m_attempts++;
        auto handle = m_handle.lock();
        // Off the bus it takes nothing, also from a write that was on its way.
        if (handle == nullptr)
            return HID_RESULT_GONE;
        if (m_rejectWrites || m_refusedAttempts.count(attempt) != 0)
            return HID_RESULT_ERROR;
        if (m_holdFrom.has_value() && attempt >= *m_holdFrom)
        {
            m_heldBounds.push_back(bound.timeoutMs);
            held = true;
        }
        else
        {
            handle->replySlot().arm();
            index = m_received.size();
            m_received.push_back(report);
        }
    }
    if (held)
        return waitHeld(bound);
    onOutputReport(report, index);
    return HID_RESULT_SUCCESS;
}

// A write the device does not take: it ends as its bound, an unplugging or
// the host's cutting ends it.
int EmulatedDevice::waitHeld(const HidWriteBound& bound)
{
    std::unique_lock<std::mutex> lock(m_lock);
    const auto cut = [&] { return m_heldCuttable && bound.cut != nullptr && bound.cut->load(); };
    const auto gone = [&] { return m_handle.expired(); };
    m_heldWake.wait_for(lock, std::chrono::milliseconds(bound.timeoutMs), [&] { return cut() || gone(); });
    return gone() ? HID_RESULT_GONE : cut() ? HID_RESULT_INTERRUPTED : HID_RESULT_ERROR;
}

void EmulatedDevice::onOutputReport(const Report&, size_t)
{
}
