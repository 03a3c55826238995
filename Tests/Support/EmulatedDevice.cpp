/*
 * Keeps what the host writes and passes input reports the other way, to the handle the bus
 * connected last. m_lock guards the state, m_wireLock the order of the traffic; where both are
 * needed, m_wireLock is taken first. The bus calls connect and disconnect while holding its own
 * lock, so the callbacks into the bus are copied under m_lock and run only after it is released;
 * otherwise two threads could each wait for the other's lock.
 */
#include "EmulatedDevice.h"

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
        // Only the change from closed to openable is announced, so setting true twice tells the
        // host once. While unplugged the callback is empty and just the flag changes.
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
    // Busy also while this host already holds the claim: a second call without releaseClaim in
    // between does not succeed.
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

void EmulatedDevice::sendInputReport(const Report& report)
{
    sendInputReports({ report });
}

void EmulatedDevice::sendInputReports(const std::vector<Report>& reports)
{
    const std::lock_guard<std::mutex> wire(m_wireLock);
    // The shared pointer keeps the handle alive through the loop even if the device is unplugged
    // meanwhile.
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
    const std::lock_guard<std::mutex> lock(m_lock);
    m_handle.reset();
    m_unplugFromBus = nullptr;
    m_accessChanged = nullptr;
}

bool EmulatedDevice::receiveOutputReport(const uint8_t* data, size_t length)
{
    Report report(data, data + length);
    size_t index = 0;
    {
        const std::lock_guard<std::mutex> wire(m_wireLock);
        const std::lock_guard<std::mutex> lock(m_lock);
        // Refused writes use up a number here but no index in m_received: after refuseWrite(1),
        // the third write is attempt 2 and is recorded with index 1.
        const size_t attempt = m_attempts++;
        if (m_rejectWrites || m_refusedAttempts.count(attempt) != 0)
            return false;
        // Armed before onOutputReport runs, as a reply may be sent from there before this method
        // returns.
        if (auto handle = m_handle.lock())
            handle->replySlot().arm();
        index = m_received.size();
        m_received.push_back(report);
    }
    // Both locks are released by now: an override may answer through sendInputReports, which takes
    // them again, and std::mutex is not recursive.
    onOutputReport(report, index);
    return true;
}

void EmulatedDevice::onOutputReport(const Report&, size_t)
{
}
