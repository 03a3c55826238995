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
    // With a common prefix, the shorter path has the smaller number; at equal length, text order
    // is numeric order.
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
} // namespace

LinuxHidAccess::LinuxHidAccess() = default;

LinuxHidAccess::~LinuxHidAccess()
{
    registerDeviceMatchingCallback(nullptr, nullptr);
    closeMonitor();
    closeAll();
    hid_exit();
}

std::vector<std::shared_ptr<LinuxHidDevice>> LinuxHidAccess::enumerate()
{
    std::vector<std::shared_ptr<LinuxHidDevice>> devices;
    // hidapi lists a node once for each of its top-level collections; it is
    // one device here, with what its report descriptor says it offers.
    std::set<std::string> listed;
    struct hid_device_info* list = hid_enumerate(0, 0);
    for (auto* info = list; info != nullptr; info = info->next)
        if (info->path != nullptr && listed.insert(info->path).second)
            devices.push_back(std::make_shared<LinuxHidDevice>(info->path, info->vendor_id, info->product_id,
                                                               info->release_number,
                                                               LinuxHidDevice::readCollections(info->path)));
    hid_free_enumeration(list);

    std::stable_sort(devices.begin(), devices.end(),
                     [](const auto& a, const auto& b) { return comesFirst(a->getPath(), b->getPath()); });
    return devices;
}

std::vector<HidBackend::DevicePtr> LinuxHidAccess::listDevices()
{
    const auto devices = enumerate();
    return { devices.begin(), devices.end() };
}

HidBackend::DeviceTest LinuxHidAccess::isAt(const std::string& path)
{
    return [path](const HidDevice& device) { return static_cast<const LinuxHidDevice&>(device).getPath() == path; };
}

std::shared_ptr<LinuxHidDevice> LinuxHidAccess::findDevice(const std::string& path)
{
    // A fresh look each time: a node's number is reused by the next device.
    for (auto& device : enumerate())
        if (device->getPath() == path)
            return device;
    return nullptr;
}

void LinuxHidAccess::prepareWatch()
{
    hid_init();
    openMonitor();
}

void LinuxHidAccess::watchArrivals(bool watching)
{
    if (watching)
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

    // A weak reference, so that the callback does not keep the monitor and its descriptor open
    // after closeMonitor().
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
            devicesGone(isAt(event.devnode));
        else if (event.action == "change")
            announceWatched(isAt(event.devnode));
    }
}

void LinuxHidAccess::deviceAdded(const std::string& path)
{
    if (!wantsArrivals())
        return;

    // Kept alive through the notification; scheduling keeps it longer.
    if (auto device = findDevice(path))
        announce(device.get());
}

void LinuxHidAccess::watchAccess(HidDevice& device, bool watching)
{
    const auto& path = static_cast<LinuxHidDevice&>(device).getPath();
    if (!watching)
    {
        m_accessWatch.unwatch(path);
        return;
    }
    m_accessWatch.watch(path);
    explainDenied(path);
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

int LinuxHidAccess::getWatchedFd() const noexcept
{
    return m_watching ? m_monitor->getFd() : -1;
}

const char* LinuxHidAccess::getMonitorSource() const noexcept
{
    return m_monitor != nullptr ? m_monitor->getSource() : nullptr;
}
