#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

// Tells when the access rights of device nodes may have changed: a new mode,
// owner or ACL (inotify's IN_ATTRIB).  udev's "uaccess" rule and a manual
// chmod or setfacl both change a node this way, without any event of the
// device itself.  inotify watches only what this user may read, which a node
// it may not open is not; so each node's directory is watched, and the
// changes of the nodes asked for are picked from its events.  The inotify
// descriptor is watched by JUCE's event loop, so waiting costs nothing.
// Message thread only.
class NodeAccessWatch
{
public:
    using Handler = std::function<void(const std::string& path)>;

    explicit NodeAccessWatch(Handler onChange);
    ~NodeAccessWatch();

    NodeAccessWatch(const NodeAccessWatch&) = delete;
    NodeAccessWatch& operator=(const NodeAccessWatch&) = delete;

    // False when the node's directory cannot be watched (inotify is not
    // available); the udev "change" events still tell.
    bool watch(const std::string& path);
    void unwatch(const std::string& path);

private:
    struct Inotify;

    void readEvents();
    std::multimap<int, std::string>::iterator findPath(const std::string& path);

    Handler m_onChange;
    // Shared with the event loop's callback, which holds it weakly.
    std::shared_ptr<Inotify> m_inotify;
    std::multimap<int, std::string> m_paths; // directory's watch descriptor -> its nodes watched
};
