#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

// Tells when the access rights of device nodes may have changed: a new mode,
// owner or ACL (inotify's IN_ATTRIB).  udev's "uaccess" rule and a manual
// chmod or setfacl both change a node this way, without any event of the
// device itself.  The inotify descriptor is watched by JUCE's event loop, so
// waiting costs nothing.  Message thread only.
class NodeAccessWatch
{
public:
    using Handler = std::function<void(const std::string& path)>;

    explicit NodeAccessWatch(Handler onChange);
    ~NodeAccessWatch();

    NodeAccessWatch(const NodeAccessWatch&) = delete;
    NodeAccessWatch& operator=(const NodeAccessWatch&) = delete;

    // False when the node cannot be watched (it is gone, or inotify is not
    // available); the udev "change" events still tell.
    bool watch(const std::string& path);
    void unwatch(const std::string& path);

private:
    struct Inotify;

    void readEvents();

    Handler m_onChange;
    // Shared with the event loop's callback, which holds it weakly.
    std::shared_ptr<Inotify> m_inotify;
    std::map<int, std::string> m_paths; // watch descriptor -> node
};
