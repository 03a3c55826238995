#include "EmulatedHid.h"

#include <algorithm>

// The host's view of one plugged device, from its plugging to its unplugging
// (a replugged device gets a new one, as a real device gets a new node).
class EmulatedHid::Handle : public HidDevice
{
public:
    Handle(std::shared_ptr<EmulatedDevice> device, int number)
        : HidDevice(device->getVendorID(), device->getProductID(), device->getVersionNumber(),
                    device->getCollections()),
          m_device(std::move(device)),
          m_path(pathOf(number))
    {
    }

    static juce::String pathOf(int number) { return "emulated/hid" + juce::String(number); }

    juce::String getPathText() const override { return m_path; }
    std::optional<bool> userMayOpen() const override { return m_device->isOpenable(); }

    HidOpenResult open() override
    {
        if (!m_present || m_device->openingFails())
            return HidOpenResult::failed;
        if (!m_device->isOpenable())
            return HidOpenResult::denied;
        if (isScheduled())
            return HidOpenResult::opened;

        beginSession();
        // Unplugged from another thread meanwhile: either the unplug saw the
        // session and posted the removal, or this sees the device gone.
        if (!m_present)
        {
            endSession();
            return HidOpenResult::failed;
        }
        return HidOpenResult::opened;
    }

    void close() override
    {
        endSession();
        releaseUpdateClaim();
    }

    int write(uint32_t, const uint8_t* data, size_t length, const HidWriteBound& bound) override
    {
        if (!m_present || !isScheduled())
            return HID_RESULT_GONE;
        return m_device->receiveOutputReport(data, length, bound);
    }

    void interruptWrite() override { m_device->interruptHeldWrite(); }

    HidClaim claimForUpdate() override
    {
        // Without an open session the claim fails and the device is not asked.
        const auto claim = isScheduled() ? m_device->takeClaim() : HidClaim::failed;
        m_claimed = claim == HidClaim::taken;
        return claim;
    }

    void releaseUpdateClaim() override
    {
        // Unplugging and unscheduling may both get here; the exchange lets only the first release
        // the claim. A second release could otherwise drop a claim taken through a newer handle
        // after a replug.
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
        // Of two threads unplugging the same device, only the first finds it, so the removal is
        // posted once.
        auto found = findPlugged(device);
        if (found == m_plugged.end())
            return;

        auto handle = *found;
        m_plugged.erase(found);
        // Cleared before the session is read below. scheduleDevice goes the opposite way,
        // beginning the session and then reading this flag, so at least one side notices the
        // other.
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
        // Presence is tested when the message runs, since the device may be unplugged after it was
        // posted.
        juce::MessageManager::callAsync([self = shared_from_this(), handle] {
            if (handle->m_present)
                self->deliverArrival(*handle);
        });
    }

    std::vector<std::shared_ptr<Handle>> snapshot() const
    {
        // A copy, so that unplugAll can walk it while unplug takes the lock and erases from
        // m_plugged.
        const std::lock_guard<std::mutex> lock(m_lock);
        return m_plugged;
    }

    void unplugAll()
    {
        for (auto& handle : snapshot())
            unplug(*handle->m_device);
    }

    // Message thread: where arrivals and departures go; null once the
    // emulated access has gone.
    void setOwner(EmulatedHid* owner) { m_owner = owner; }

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
        // Call with m_lock held. Devices are compared by address, so two with equal IDs can be
        // plugged side by side.
        return std::find_if(m_plugged.begin(), m_plugged.end(),
                            [&device](const std::shared_ptr<Handle>& handle) { return handle->m_device.get() == &device; });
    }

    void deliverArrival(Handle& handle)
    {
        if (m_owner != nullptr)
            m_owner->announce(&handle);
    }

    void deliverDeparture(const std::shared_ptr<Handle>& handle)
    {
        if (m_owner != nullptr)
            m_owner->devicesGone([&handle](const HidDevice& device) { return &device == handle.get(); });
    }

    mutable std::mutex m_lock;
    std::vector<std::shared_ptr<Handle>> m_plugged;
    EmulatedHid* m_owner = nullptr; // message thread
};

EmulatedHid::EmulatedHid() : m_bus(std::make_shared<Bus>())
{
    m_bus->setOwner(this);
}

EmulatedHid::~EmulatedHid()
{
    m_bus->setOwner(nullptr);
    closeAll();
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

std::vector<HidBackend::DevicePtr> EmulatedHid::listDevices()
{
    const auto plugged = m_bus->snapshot();
    return { plugged.begin(), plugged.end() };
}
