#pragma once

#include <memory>
#include <string>

struct udev;
struct udev_monitor;

// The system's announcements of hidraw nodes coming and going, read from a
// libudev monitor whose file descriptor the caller watches.
//
// Where a udev daemon runs (a desktop), the monitor listens to its events,
// which come after the rules have given the user access to the node, so that
// the device can be opened at once.  Without one (containers, a minimal
// system) only the kernel's own events exist, and those are used.
class UdevMonitor
{
public:
    struct Event
    {
        std::string action;  // "add", "remove", ...
        std::string devnode; // "/dev/hidraw3"
    };

    // Null when no monitor can be had (no netlink access).
    static std::unique_ptr<UdevMonitor> create();
    ~UdevMonitor();

    UdevMonitor(const UdevMonitor&) = delete;
    UdevMonitor& operator=(const UdevMonitor&) = delete;

    int getFd() const noexcept { return m_fd; }
    // "udev" or "kernel".
    const char* getSource() const noexcept { return m_source; }

    // The next pending event; false when none is pending (never waits).
    bool receive(Event& event);

    static bool isUdevDaemonRunning();

private:
    UdevMonitor(struct udev* context, struct udev_monitor* monitor, const char* source);

    struct udev* m_context;
    struct udev_monitor* m_monitor;
    const char* m_source;
    int m_fd;
};
