#include "Hid/NodeAccessWatch.h"

#include "includes/includes.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>

struct NodeAccessWatch::Inotify
{
    int fd = -1;

    ~Inotify()
    {
        if (fd >= 0)
        {
            juce::LinuxEventLoop::unregisterFdCallback(fd);
            ::close(fd);
        }
    }
};

NodeAccessWatch::NodeAccessWatch(Handler onChange) : m_onChange(std::move(onChange))
{
}

NodeAccessWatch::~NodeAccessWatch() = default;

bool NodeAccessWatch::watch(const std::string& path)
{
    if (m_inotify == nullptr)
    {
        // Registering does nothing before JUCE's message manager exists.
        if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
            return false;
        const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd < 0)
            return false;
        m_inotify = std::make_shared<Inotify>();
        m_inotify->fd = fd;
        std::weak_ptr<Inotify> inotify = m_inotify;
        juce::LinuxEventLoop::registerFdCallback(fd, [this, inotify](int) {
            if (!inotify.expired())
                readEvents();
        });
    }

    const int wd = ::inotify_add_watch(m_inotify->fd, path.c_str(), IN_ATTRIB);
    if (wd < 0)
        return false;
    m_paths[wd] = path;
    return true;
}

void NodeAccessWatch::unwatch(const std::string& path)
{
    for (auto entry = m_paths.begin(); entry != m_paths.end();)
    {
        if (entry->second == path)
        {
            ::inotify_rm_watch(m_inotify->fd, entry->first);
            entry = m_paths.erase(entry);
        }
        else
        {
            ++entry;
        }
    }
}

void NodeAccessWatch::readEvents()
{
    alignas(inotify_event) char buffer[4096];
    for (;;)
    {
        const auto length = ::read(m_inotify->fd, buffer, sizeof(buffer));
        if (length <= 0)
            return;

        for (ssize_t at = 0; at < length;)
        {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);

            const auto found = m_paths.find(event->wd);
            if (found == m_paths.end())
                continue;
            const std::string path = found->second;
            if ((event->mask & IN_IGNORED) != 0)
                m_paths.erase(found); // the node is gone; udev tells the rest
            if ((event->mask & IN_ATTRIB) != 0)
                m_onChange(path);
        }
    }
}
