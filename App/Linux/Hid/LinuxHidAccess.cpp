#include "Hid/LinuxHidAccess.h"

#include "Platform/DeviceRule.h"

#include <hidapi.h>

#include <algorithm>
#include <cstdio>

HidAccess& HidAccess::platform()
{
    static LinuxHidAccess access;
    return access;
}

namespace
{
// hidraw nodes in their numeric order (/dev/hidraw2 before /dev/hidraw10).
bool comesFirst(const std::string& a, const std::string& b)
{
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// A word for a POSIX shell, whatever it holds.
std::string shellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

template <typename List>
auto findByPath(List& list, const std::string& path)
{
    return std::find_if(list.begin(), list.end(), [&path](const auto& entry) { return entry->getPath() == path; });
}

template <typename List>
auto findByRef(List& list, HidDeviceRef device)
{
    return std::find_if(list.begin(), list.end(), [device](const auto& entry) { return entry.get() == device; });
}
} // namespace

LinuxHidAccess::LinuxHidAccess() = default;

LinuxHidAccess::~LinuxHidAccess()
{
    registerDeviceMatchingCallback(nullptr, nullptr);
    closeMonitor();
    for (auto& device : m_scheduled)
        device->close();
    m_scheduled.clear();
    m_denied.clear();
    m_deviceList.clear();
    hid_exit();
}

std::vector<LinuxHidAccess::DevicePtr> LinuxHidAccess::enumerate()
{
    std::vector<DevicePtr> devices;
    struct hid_device_info* list = hid_enumerate(0, 0);
    for (auto* info = list; info != nullptr; info = info->next)
        if (info->path != nullptr)
            devices.push_back(
                std::make_shared<LinuxHidDevice>(info->path, info->vendor_id, info->product_id, info->release_number));
    hid_free_enumeration(list);

    std::stable_sort(devices.begin(), devices.end(),
                     [](const DevicePtr& a, const DevicePtr& b) { return comesFirst(a->getPath(), b->getPath()); });
    return devices;
}

LinuxHidAccess::DevicePtr LinuxHidAccess::findDevice(const std::string& path)
{
    // A fresh look each time: a node's number is reused by the next device.
    for (auto& device : enumerate())
        if (device->getPath() == path)
            return device;
    return nullptr;
}

bool LinuxHidAccess::buildDeviceList()
{
    hid_init();
    // Watch before listing, so that a device arriving in between is announced.
    openMonitor();
    m_deviceList = enumerate();
    return true;
}

HidDeviceRef LinuxHidAccess::getFirstDevice()
{
    return m_deviceList.empty() ? nullptr : m_deviceList.front().get();
}

HidDeviceRef LinuxHidAccess::getNextDevice(HidDeviceRef device)
{
    auto found = findByRef(m_deviceList, device);
    if (found == m_deviceList.end() || ++found == m_deviceList.end())
        return nullptr;
    return found->get();
}

void LinuxHidAccess::releaseDeviceList()
{
    m_deviceList.clear();
}

void LinuxHidAccess::registerDeviceMatchingCallback(HidDeviceCallback callback, void* context)
{
    m_matchingCallback = callback;
    m_matchingContext = callback != nullptr ? context : nullptr;

    if (callback != nullptr)
    {
        openMonitor();
        watchMonitor();
    }
    else
    {
        closeMonitor();
    }
}

void LinuxHidAccess::openMonitor()
{
    if (m_monitor == nullptr)
        m_monitor = UdevMonitor::create();
}

void LinuxHidAccess::watchMonitor()
{
    // Registering does nothing before JUCE's message manager exists.
    if (m_monitor == nullptr || m_watching || juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;

    std::weak_ptr<UdevMonitor> monitor = m_monitor;
    juce::LinuxEventLoop::registerFdCallback(m_monitor->getFd(), [this, monitor](int) {
        if (!monitor.expired())
            readMonitor();
    });
    m_watching = true;
}

void LinuxHidAccess::closeMonitor()
{
    // The event loop lets go of the descriptor before it is closed.
    if (m_watching)
        juce::LinuxEventLoop::unregisterFdCallback(m_monitor->getFd());
    m_watching = false;
    m_monitor.reset();
}

void LinuxHidAccess::readMonitor()
{
    // A handler may stop the watch (and close the monitor) in the middle.
    UdevMonitor::Event event;
    while (m_monitor != nullptr && m_monitor->receive(event))
    {
        if (event.devnode.empty())
            continue;
        if (event.action == "add")
            deviceAdded(event.devnode);
        else if (event.action == "remove")
            deviceRemoved(event.devnode);
        else if (event.action == "change")
            accessMayHaveChanged(event.devnode);
    }
}

void LinuxHidAccess::deviceAdded(const std::string& path)
{
    if (m_matchingCallback == nullptr)
        return;

    // Kept alive through the notification; scheduling keeps it longer.
    if (auto device = findDevice(path))
        m_matchingCallback(m_matchingContext, HID_RESULT_SUCCESS, this, device.get());
}

void LinuxHidAccess::deviceRemoved(const std::string& path)
{
    // A copy: the removal lets the device go, which changes m_scheduled.
    const auto scheduled = m_scheduled;
    for (const auto& device : scheduled)
        if (device->getPath() == path)
            device->deliverRemoval(device->getCurrentSession());

    const auto denied = findByPath(m_denied, path);
    if (denied != m_denied.end())
    {
        const DevicePtr device = *denied;
        m_denied.erase(denied);
        m_accessWatch.unwatch(path);
        device->deliverDeparture();
    }
}

// A watched node whose rights may allow this user now is announced again, as
// if it had just arrived: its holder tries to open it once more.
void LinuxHidAccess::accessMayHaveChanged(const std::string& path)
{
    const auto denied = findByPath(m_denied, path);
    if (denied != m_denied.end() && m_matchingCallback != nullptr)
    {
        const DevicePtr device = *denied;
        m_matchingCallback(m_matchingContext, HID_RESULT_SUCCESS, this, device.get());
    }
}

HidOpenResult LinuxHidAccess::scheduleDevice(HidDeviceRef device)
{
    auto linuxDevice = device != nullptr ? std::static_pointer_cast<LinuxHidDevice>(device->weak_from_this().lock())
                                         : nullptr;
    if (linuxDevice == nullptr)
        return HidOpenResult::failed;

    const auto result = linuxDevice->open();
    if (result == HidOpenResult::denied)
    {
        watchDenied(linuxDevice);
        return result;
    }

    const auto denied = findByRef(m_denied, device);
    if (denied != m_denied.end())
    {
        m_denied.erase(denied);
        m_accessWatch.unwatch(linuxDevice->getPath());
    }
    if (result == HidOpenResult::opened && findByRef(m_scheduled, device) == m_scheduled.end())
        m_scheduled.push_back(linuxDevice);
    return result;
}

void LinuxHidAccess::watchDenied(const DevicePtr& device)
{
    if (findByRef(m_denied, device.get()) != m_denied.end())
        return;
    m_denied.push_back(device);
    m_accessWatch.watch(device->getPath());
    explainDenied(device->getPath());
}

// One line on the standard error for each node, for whoever started the
// program from a terminal or reads its journal.
void LinuxHidAccess::explainDenied(const std::string& path)
{
    if (!explainsDenials() || !m_explained.insert(path).second)
        return;

    const auto rule = Platform::getDeviceRuleFile();
    const std::string rulePath = rule != juce::File() ? shellQuoted(rule.getFullPathName().toStdString())
                                                      : std::string("70-kvq-t5.rules");
    std::fprintf(stderr,
                 "KVQUpdateProgram: %s: permission denied: this user may not use the controller; install the "
                 "device rule that comes with the program: sudo cp %s /etc/udev/rules.d/ && sudo udevadm control "
                 "--reload && sudo udevadm trigger --subsystem-match=hidraw\n",
                 path.c_str(), rulePath.c_str());
}

void LinuxHidAccess::unscheduleDevice(HidDeviceRef device)
{
    const auto denied = findByRef(m_denied, device);
    if (denied != m_denied.end())
    {
        m_accessWatch.unwatch((*denied)->getPath());
        m_denied.erase(denied);
        return;
    }

    auto found = findByRef(m_scheduled, device);
    if (found == m_scheduled.end())
        return;

    // Keep it alive until closed: it may be the last reference.
    const DevicePtr linuxDevice = *found;
    m_scheduled.erase(found);
    linuxDevice->close();
}

int LinuxHidAccess::setReport(HidDeviceRef device, HidReportType type, uint32_t reportID, const uint8_t* data,
                              size_t length)
{
    if (device == nullptr || data == nullptr || type != HidReportType::output)
        return HID_RESULT_ERROR;

    return static_cast<LinuxHidDevice*>(device)->write(reportID, data, length);
}

int LinuxHidAccess::getWatchedFd() const noexcept
{
    return m_watching ? m_monitor->getFd() : -1;
}

const char* LinuxHidAccess::getMonitorSource() const noexcept
{
    return m_monitor != nullptr ? m_monitor->getSource() : nullptr;
}
