#include "Platform/HidBackend.h"

#include <algorithm>

namespace
{
template <typename List>
auto findByRef(List& list, HidDeviceRef device)
{
    return std::find_if(list.begin(), list.end(), [device](const auto& entry) { return entry.get() == device; });
}
} // namespace

HidBackend::~HidBackend()
{
    closeAll();
}

void HidBackend::closeAll()
{
    // Taken out first: a device's close may be the end of its last holder.
    const auto scheduled = std::move(m_scheduled);
    m_scheduled.clear();
    for (const auto& device : scheduled)
        device->close();
    m_denied.clear();
    m_deviceList.clear();
}

bool HidBackend::buildDeviceList()
{
    // Watch before listing, so that a device arriving in between is announced.
    prepareWatch();
    m_deviceList = listDevices();
    return true;
}

HidDeviceRef HidBackend::getFirstDevice()
{
    return m_deviceList.empty() ? nullptr : m_deviceList.front().get();
}

HidDeviceRef HidBackend::getNextDevice(HidDeviceRef device)
{
    auto found = findByRef(m_deviceList, device);
    if (found == m_deviceList.end() || ++found == m_deviceList.end())
        return nullptr;
    return found->get();
}

void HidBackend::releaseDeviceList()
{
    m_deviceList.clear();
}

void HidBackend::registerDeviceMatchingCallback(HidDeviceCallback callback, void* context)
{
    m_matchingCallback = callback;
    m_matchingContext = callback != nullptr ? context : nullptr;
    watchArrivals(callback != nullptr);
}

void HidBackend::announce(HidDeviceRef device)
{
    if (m_matchingCallback != nullptr && device != nullptr)
        m_matchingCallback(m_matchingContext, HID_RESULT_SUCCESS, this, device);
}

HidOpenResult HidBackend::scheduleDevice(HidDeviceRef device)
{
    const DevicePtr shared = device != nullptr ? device->weak_from_this().lock() : nullptr;
    if (shared == nullptr)
        return HidOpenResult::failed;

    const auto result = shared->open();
    const auto denied = findByRef(m_denied, device);
    if (result == HidOpenResult::denied)
    {
        if (denied == m_denied.end())
        {
            m_denied.push_back(shared);
            watchAccess(*shared, true);
        }
        return result;
    }

    if (denied != m_denied.end())
    {
        m_denied.erase(denied);
        watchAccess(*shared, false);
    }
    if (result == HidOpenResult::opened && findByRef(m_scheduled, device) == m_scheduled.end())
        m_scheduled.push_back(shared);
    return result;
}

void HidBackend::unscheduleDevice(HidDeviceRef device)
{
    const auto denied = findByRef(m_denied, device);
    if (denied != m_denied.end())
    {
        const DevicePtr watched = *denied;
        m_denied.erase(denied);
        watchAccess(*watched, false);
        return;
    }

    auto found = findByRef(m_scheduled, device);
    if (found == m_scheduled.end())
        return;

    // Kept alive until closed: this may be the last reference.
    const DevicePtr held = *found;
    m_scheduled.erase(found);
    held->close();
}

void HidBackend::devicesGone(const DeviceTest& isIt)
{
    // A copy: a removal lets the device go, which changes m_scheduled.
    const auto scheduled = m_scheduled;
    for (const auto& device : scheduled)
        if (isIt(*device))
        {
            // A report still being handed over fails now rather than at its
            // time-out, so that letting the device go does not wait for it.
            device->abortWrite();
            device->deliverRemoval(device->getCurrentSession());
        }

    std::vector<DevicePtr> departed;
    const auto kept = std::remove_if(m_denied.begin(), m_denied.end(), [&](const DevicePtr& device) {
        const bool gone = isIt(*device);
        if (gone)
            departed.push_back(device);
        return gone;
    });
    m_denied.erase(kept, m_denied.end());
    for (const auto& device : departed)
    {
        watchAccess(*device, false);
        device->deliverDeparture();
    }
}

void HidBackend::announceWatched(const DeviceTest& isIt)
{
    // A copy: the holder may open the device, which ends its watch.
    const auto denied = m_denied;
    for (const auto& device : denied)
        if (isIt(*device))
            announce(device.get());
}

int HidBackend::setReport(HidDeviceRef device, HidReportType type, uint32_t reportID, const uint8_t* data,
                          size_t length, const HidWriteBound& bound)
{
    if (device == nullptr || data == nullptr || type != HidReportType::output)
        return HID_RESULT_ERROR;

    return device->write(reportID, data, length, bound);
}
