/*
 * Wraps one libudev monitor, filtered to the hidraw subsystem, and hands its events out as plain
 * strings. create() chooses the source, sets the filter and starts receiving, and returns an
 * object only if each step worked. That object then holds the context and monitor references until
 * its destructor. A caller waits on the descriptor and calls receive() until it returns false.
 */
#include "Hid/UdevMonitor.h"

#include <libudev.h>
#include <unistd.h>

bool UdevMonitor::isUdevDaemonRunning()
{
    // The daemon's control socket; libudev's own test for a running daemon.
    return access("/run/udev/control", F_OK) == 0;
}

std::unique_ptr<UdevMonitor> UdevMonitor::create()
{
    struct udev* context = udev_new();
    if (context == nullptr)
        return nullptr;

    const char* source = isUdevDaemonRunning() ? "udev" : "kernel";
    struct udev_monitor* monitor = udev_monitor_new_from_netlink(context, source);
    if (monitor == nullptr || udev_monitor_filter_add_match_subsystem_devtype(monitor, "hidraw", nullptr) < 0
        || udev_monitor_enable_receiving(monitor) < 0)
    {
        if (monitor != nullptr)
            udev_monitor_unref(monitor);
        udev_unref(context);
        return nullptr;
    }

    return std::unique_ptr<UdevMonitor>(new UdevMonitor(context, monitor, source));
}

UdevMonitor::UdevMonitor(struct udev* context, struct udev_monitor* monitor, const char* source)
    : m_context(context), m_monitor(monitor), m_source(source), m_fd(udev_monitor_get_fd(monitor))
{
}

UdevMonitor::~UdevMonitor()
{
    udev_monitor_unref(m_monitor);
    udev_unref(m_context);
}

bool UdevMonitor::receive(Event& event)
{
    // The monitor's socket does not block: null means nothing is pending.
    struct udev_device* device = udev_monitor_receive_device(m_monitor);
    if (device == nullptr)
        return false;

    const char* action = udev_device_get_action(device);
    const char* devnode = udev_device_get_devnode(device);
    // The strings belong to the device, so they are copied before the unref below. A missing one
    // becomes empty, as std::string cannot be built from null.
    event.action = action != nullptr ? action : "";
    event.devnode = devnode != nullptr ? devnode : "";
    udev_device_unref(device);
    return true;
}
