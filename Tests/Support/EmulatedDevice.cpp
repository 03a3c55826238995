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
    const std::lock_guard<std::mutex> lock(m_lock);
    m_openable = openable;
}

bool EmulatedDevice::isOpenable() const
{
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_openable;
}

void EmulatedDevice::setRejectWrites(bool reject)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    m_rejectWrites = reject;
}

void EmulatedDevice::sendInputReport(const Report& report)
{
    std::shared_ptr<HidDevice> handle;
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        handle = m_handle.lock();
    }
    if (handle != nullptr)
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

void EmulatedDevice::connect(std::weak_ptr<HidDevice> handle, std::function<void()> unplugFromBus)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    m_handle = std::move(handle);
    m_unplugFromBus = std::move(unplugFromBus);
}

void EmulatedDevice::disconnect()
{
    const std::lock_guard<std::mutex> lock(m_lock);
    m_handle.reset();
    m_unplugFromBus = nullptr;
}

bool EmulatedDevice::receiveOutputReport(const uint8_t* data, size_t length)
{
    Report report(data, data + length);
    size_t index = 0;
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        if (m_rejectWrites)
            return false;
        index = m_received.size();
        m_received.push_back(report);
    }
    onOutputReport(report, index);
    return true;
}

void EmulatedDevice::onOutputReport(const Report&, size_t)
{
}
