/*
 * Tells a handler when the attributes of a watched node change, using inotify on the node's
 * directory. watch() sets up inotify on first use and files each path under its directory's watch
 * descriptor; the event loop then calls readEvents(), which finds the path by that descriptor and
 * the event's file name.
 */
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
            // Unregistered first, so that the event loop never polls a closed descriptor.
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

    if (findPath(path) != m_paths.end())
        return true;
    // One watch per directory: adding it again gives the same descriptor.
    const auto slash = path.find_last_of('/');
    // "/dev/hidraw3" gives "/dev", "/node" gives "/" and a bare name gives ".".
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int wd = ::inotify_add_watch(m_inotify->fd, directory.c_str(), IN_ATTRIB | IN_ONLYDIR);
    if (wd < 0)
        return false;
    m_paths.emplace(wd, path);
    return true;
}

void NodeAccessWatch::unwatch(const std::string& path)
{
    const auto entry = findPath(path);
    if (entry == m_paths.end())
        return;

    // Kept because erasing invalidates the iterator. Other nodes may share the directory, so its
    // watch goes only with the last path.
    const int wd = entry->first;
    m_paths.erase(entry);
    if (m_paths.count(wd) == 0)
        ::inotify_rm_watch(m_inotify->fd, wd);
}

std::multimap<int, std::string>::iterator NodeAccessWatch::findPath(const std::string& path)
{
    return std::find_if(m_paths.begin(), m_paths.end(), [&path](const auto& watched) { return watched.second == path; });
}

void NodeAccessWatch::readEvents()
{
    alignas(inotify_event) char buffer[4096];
    for (;;)
    {
        // The descriptor does not block: once the queue is empty, read() fails and the loop ends.
        const auto length = ::read(m_inotify->fd, buffer, sizeof(buffer));
        if (length <= 0)
            return;

        for (ssize_t at = 0; at < length;)
        {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Events vary in length with their name. Stepping on before the checks lets each
            // `continue` reach the next event.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);

            if ((event->mask & IN_IGNORED) != 0)
            {
                // inotify also sends this after inotify_rm_watch(), when unwatch() has already
                // removed the paths and nothing is left to erase.
                m_paths.erase(event->wd); // the directory is gone; udev tells the rest
                continue;
            }
            // Events of the directory itself carry no name.
            if ((event->mask & IN_ATTRIB) == 0 || event->len == 0)
                continue;

            const std::string name = event->name;
            const auto watched = m_paths.equal_range(event->wd);
            for (auto entry = watched.first; entry != watched.second; ++entry)
                if (entry->second.substr(entry->second.find_last_of('/') + 1) == name)
                {
                    // A copy: the handler may end the watch.
                    const std::string path = entry->second;
                    m_onChange(path);
                    // The handler may have erased this entry through unwatch(), so the iterator
                    // must not be advanced.
                    break;
                }
        }
    }
}
