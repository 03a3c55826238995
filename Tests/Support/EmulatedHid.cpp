#include "EmulatedHid.h"

#include <algorithm>

// The host's view of one plugged device, from its plugging to its unplugging
// (a replugged device gets a new one, as a real device gets a new node).
class EmulatedHid::Handle : public HidDevice
{
public:
    Handle(std::shared_ptr<EmulatedDevice> device, int number)
        : HidDevice(device->getVendorID(), device->getProductID(), device->getVersionNumber()),
          m_device(std::move(device)),
          m_path(pathOf(number))
    {
    }

    static juce::String pathOf(int number) { return "emulated/hid" + juce::String(number); }

    juce::String getPathText() const override { return m_path; }
    std::optional<bool> userMayOpen() const override { return m_device->isOpenable(); }

    HidClaim claimForUpdate() override
    {
        const auto claim = isScheduled() ? m_device->takeClaim() : HidClaim::failed;
        m_claimed = claim == HidClaim::taken;
        return claim;
    }

    void releaseUpdateClaim() override
    {
        if (m_claimed.exchange(false))
            m_device->releaseClaim();
    }

    const std::shared_ptr<EmulatedDevice> m_device;
    const juce::String m_path;
    std::atomic<bool> m_present { true };
    // This host's claim, which ends with the handle as a descriptor's does.
    std::atomic<bool> m_claimed { false };
};

// The simulated bus: which devices are plugged, and the arrival notification.
// Shared with the messages on their way to the message thread and with the
// plugged devices, so that neither outlives what it refers to.
class EmulatedHid::Bus : public std::enable_shared_from_this<Bus>
{
public:
    void plug(const std::shared_ptr<EmulatedDevice>& device)
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        if (findPlugged(*device) != m_plugged.end())
            return;

        // Numbered as the kernel numbers its nodes: the lowest free number.
        auto handle = std::make_shared<Handle>(device, freeNumber());
        m_plugged.push_back(handle);
        std::weak_ptr<Bus> bus = shared_from_this();
        std::weak_ptr<EmulatedDevice> weakDevice = device;
        std::weak_ptr<Handle> weakHandle = handle;
        device->connect(
            handle,
            [bus, weakDevice] {
                auto self = bus.lock();
                auto unplugged = weakDevice.lock();
                if (self != nullptr && unplugged != nullptr)
                    self->unplug(*unplugged);
            },
            [bus, weakHandle] {
                auto self = bus.lock();
                auto changed = weakHandle.lock();
                if (self != nullptr && changed != nullptr)
                    self->announceAgain(changed);
            });

        // Posted under the lock, so that the notifications keep the order of
        // the events also when several threads plug and unplug.
        juce::MessageManager::callAsync([self = shared_from_this(), handle] { self->deliverArrival(*handle); });
    }

    void unplug(EmulatedDevice& device)
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        auto found = findPlugged(device);
        if (found == m_plugged.end())
            return;

        auto handle = *found;
        m_plugged.erase(found);
        handle->m_present = false;
        handle->releaseUpdateClaim();
        device.disconnect();
        handle->postRemoval(handle->getCurrentSession());
        juce::MessageManager::callAsync([self = shared_from_this(), handle] { self->deliverDeparture(handle); });
    }

    // The device may be opened now, as after a change of a node's rights:
    // announced again while it is plugged.
    void announceAgain(const std::shared_ptr<Handle>& handle)
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        juce::MessageManager::callAsync([self = shared_from_this(), handle] {
            if (handle->m_present)
                self->deliverArrival(*handle);
        });
    }

    // Message thread: devices the host may not open, watched until they go
    // or are unscheduled.
    void watch(const std::shared_ptr<Handle>& handle)
    {
        if (std::find(m_watched.begin(), m_watched.end(), handle) == m_watched.end())
            m_watched.push_back(handle);
    }

    bool unwatch(HidDeviceRef device)
    {
        auto found = std::find_if(m_watched.begin(), m_watched.end(),
                                  [device](const std::shared_ptr<Handle>& entry) { return entry.get() == device; });
        if (found == m_watched.end())
            return false;
        m_watched.erase(found);
        return true;
    }

    std::vector<std::shared_ptr<Handle>> snapshot() const
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        return m_plugged;
    }

    void unplugAll()
    {
        for (auto& handle : snapshot())
            unplug(*handle->m_device);
    }

    // Message thread.
    void setMatchingCallback(HidDeviceCallback callback, void* context, void* sender)
    {
        m_matchingCallback = callback;
        m_matchingContext = callback != nullptr ? context : nullptr;
        m_sender = sender;
    }

private:
    int freeNumber() const
    {
        for (int number = 0;; ++number)
            if (std::none_of(m_plugged.begin(), m_plugged.end(),
                             [&](const auto& handle) { return handle->getPathText() == Handle::pathOf(number); }))
                return number;
    }

    std::vector<std::shared_ptr<Handle>>::iterator findPlugged(const EmulatedDevice& device)
    {
        return std::find_if(m_plugged.begin(), m_plugged.end(),
                            [&device](const std::shared_ptr<Handle>& handle) { return handle->m_device.get() == &device; });
    }

    void deliverArrival(Handle& handle)
    {
        if (m_matchingCallback != nullptr)
            m_matchingCallback(m_matchingContext, HID_RESULT_SUCCESS, m_sender, &handle);
    }

    void deliverDeparture(const std::shared_ptr<Handle>& handle)
    {
        if (unwatch(handle.get()))
            handle->deliverDeparture();
    }

    mutable std::mutex m_lock;
    std::vector<std::shared_ptr<Handle>> m_plugged;
    std::vector<std::shared_ptr<Handle>> m_watched; // message thread

    HidDeviceCallback m_matchingCallback = nullptr;
    void* m_matchingContext = nullptr;
    void* m_sender = nullptr;
};

EmulatedHid::EmulatedHid() : m_bus(std::make_shared<Bus>())
{
}

EmulatedHid::~EmulatedHid()
{
    m_bus->setMatchingCallback(nullptr, nullptr, nullptr);
    for (auto& handle : m_scheduled)
        handle->endSession();
    m_bus->unplugAll();
}

void EmulatedHid::plug(const std::shared_ptr<EmulatedDevice>& device)
{
    if (device != nullptr)
        m_bus->plug(device);
}

void EmulatedHid::unplug(const std::shared_ptr<EmulatedDevice>& device)
{
    if (device != nullptr)
        m_bus->unplug(*device);
}

bool EmulatedHid::isOpen(const EmulatedDevice& device) const
{
    for (auto& handle : m_bus->snapshot())
        if (handle->m_device.get() == &device)
            return handle->isScheduled();
    return false;
}

bool EmulatedHid::buildDeviceList()
{
    m_deviceList = m_bus->snapshot();
    return true;
}

HidDeviceRef EmulatedHid::getFirstDevice()
{
    return m_deviceList.empty() ? nullptr : m_deviceList.front().get();
}

HidDeviceRef EmulatedHid::getNextDevice(HidDeviceRef device)
{
    auto found = std::find_if(m_deviceList.begin(), m_deviceList.end(),
                              [device](const std::shared_ptr<Handle>& entry) { return entry.get() == device; });
    if (found == m_deviceList.end() || ++found == m_deviceList.end())
        return nullptr;
    return found->get();
}

void EmulatedHid::releaseDeviceList()
{
    m_deviceList.clear();
}

void EmulatedHid::registerDeviceMatchingCallback(HidDeviceCallback callback, void* context)
{
    m_bus->setMatchingCallback(callback, context, this);
}

HidOpenResult EmulatedHid::scheduleDevice(HidDeviceRef device)
{
    auto* handle = static_cast<Handle*>(device);
    if (handle == nullptr || !handle->m_present)
        return HidOpenResult::failed;
    if (!handle->m_device->isOpenable())
    {
        m_bus->watch(std::static_pointer_cast<Handle>(handle->weak_from_this().lock()));
        return HidOpenResult::denied;
    }
    m_bus->unwatch(device);

    if (!handle->isScheduled())
    {
        handle->beginSession();
        // Unplugged from another thread meanwhile: either the unplug saw the
        // session and posted the removal, or this sees the device gone.
        if (!handle->m_present)
        {
            handle->endSession();
            return HidOpenResult::failed;
        }
        m_scheduled.push_back(std::static_pointer_cast<Handle>(handle->weak_from_this().lock()));
    }
    return HidOpenResult::opened;
}

void EmulatedHid::unscheduleDevice(HidDeviceRef device)
{
    if (m_bus->unwatch(device))
        return;

    auto found = std::find_if(m_scheduled.begin(), m_scheduled.end(),
                              [device](const std::shared_ptr<Handle>& entry) { return entry.get() == device; });
    if (found == m_scheduled.end())
        return;

    (*found)->endSession();
    (*found)->releaseUpdateClaim();
    m_scheduled.erase(found);
}

int EmulatedHid::setReport(HidDeviceRef device, HidReportType type, uint32_t, const uint8_t* data, size_t length)
{
    auto* handle = static_cast<Handle*>(device);
    if (handle == nullptr || data == nullptr || type != HidReportType::output || !handle->m_present
        || !handle->isScheduled())
        return HID_RESULT_ERROR;

    return handle->m_device->receiveOutputReport(data, length) ? HID_RESULT_SUCCESS : HID_RESULT_ERROR;
}
