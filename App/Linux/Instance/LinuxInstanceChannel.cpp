#include "Instance/LinuxInstanceChannel.h"
#include "Instance/PrivateRuntimeFolder.h"
#include "Platform/InstanceRequest.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace
{
constexpr char acknowledgement = '\x06';
constexpr int listenBacklog = 8;

// Owns a descriptor and closes it on every path.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(Descriptor&& other) noexcept : m_fd(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        if (this != &other)
        {
            if (m_fd >= 0)
                ::close(m_fd);
            m_fd = other.release();
        }
        return *this;
    }

    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// Where the instance of one program and user is decided: the socket in the
// private folder, reached through the folder's own descriptor so that the
// path cannot be swapped underneath (and cannot be too long), or a name in
// the abstract namespace (a zero byte, then the name, no terminator).
struct Rendezvous
{
    int folder = -1;
    sockaddr_un address {};
    socklen_t length = 0;

    static Rendezvous inFolder(int folder)
    {
        const auto path = "/proc/self/fd/" + std::to_string(folder) + "/" + LinuxInstanceChannel::socketFileName;
        Rendezvous where(folder);
        std::memcpy(where.address.sun_path, path.data(), path.size()); // well below the 108 bytes
        where.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
        return where;
    }

    static Rendezvous abstract(const std::string& name)
    {
        Rendezvous where(-1);
        const auto usable = std::min(name.size(), sizeof(where.address.sun_path) - 1);
        std::memcpy(where.address.sun_path + 1, name.data(), usable);
        where.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + usable);
        return where;
    }

    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address); }

    // The abstract name as bound, without its leading zero byte.
    std::string abstractName() const
    {
        return std::string(address.sun_path + 1, length - offsetof(sockaddr_un, sun_path) - 1);
    }

private:
    explicit Rendezvous(int folderDescriptor) : folder(folderDescriptor) { address.sun_family = AF_UNIX; }
};

bool peerIsThisUser(int fd)
{
    ucred credentials {};
    socklen_t size = sizeof(credentials);
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0
        && size == sizeof(credentials) && credentials.uid == ::geteuid();
}

long long monotonicMs()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Waits for fd to become readable until the deadline; signals do not
// shorten the wait.
bool waitReadable(int fd, long long deadline)
{
    for (;;)
    {
        const auto remaining = static_cast<int>(std::max(0LL, deadline - monotonicMs()));
        pollfd watched { fd, POLLIN, 0 };
        const auto result = ::poll(&watched, 1, remaining);
        if (result > 0)
            return true;
        if (result == 0 || errno != EINTR)
            return false;
    }
}

// Takes the folder's lock into `lock`; `lock` stays empty when another
// process holds it.  False when the folder cannot hold a lock at all.
bool takeLock(int folder, Descriptor& lock)
{
    Descriptor file(::openat(folder, LinuxInstanceChannel::lockFileName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.get() < 0)
        return false;
    int result;
    while ((result = ::flock(file.get(), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR)
    {
    }
    if (result != 0)
        return errno == EWOULDBLOCK;
    lock = std::move(file);
    return true;
}

// A listening socket at the place; -1 when the abstract name is taken.  In
// the folder, the caller holds the lock: a socket left there belongs to a
// process that has ended.
Descriptor listenAt(const Rendezvous& where)
{
    Descriptor socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (socket.get() < 0)
        return socket;
    if (where.folder >= 0)
        ::unlinkat(where.folder, LinuxInstanceChannel::socketFileName, 0);
    if (::bind(socket.get(), where.get(), where.length) != 0 || ::listen(socket.get(), listenBacklog) != 0)
        return Descriptor();
    return socket;
}

enum class HandOver { taken, notHeard, unreachable, otherUser };

HandOver handOver(const Rendezvous& where, const std::string& request, long long deadline)
{
    const Descriptor socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (socket.get() < 0)
        return HandOver::notHeard;
    // Unix sockets connect at once or not at all (ECONNREFUSED when nothing
    // listens, EAGAIN when the listener's queue is full): either way there is
    // nothing to wait for here.
    if (::connect(socket.get(), where.get(), where.length) != 0)
        return HandOver::unreachable;
    if (!peerIsThisUser(socket.get()))
        return HandOver::otherUser;
    if (::send(socket.get(), request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
        return HandOver::notHeard;

    // No answer, but the end of the connection: the instance is ending.
    char answer = 0;
    return waitReadable(socket.get(), deadline) && ::recv(socket.get(), &answer, 1, MSG_DONTWAIT) == 1
                   && answer == acknowledgement
               ? HandOver::taken
               : HandOver::notHeard;
}

// The program's private folder in the first usable runtime folder, or -1.
// It must also be reachable through /proc, as the socket's address is.
Descriptor privateFolder(const std::vector<std::string>& runtimeFolders, const juce::String& programName)
{
    for (const auto& runtimeFolder : runtimeFolders)
    {
        Descriptor folder(PrivateRuntimeFolder::open(runtimeFolder, programName.toStdString()));
        if (folder.get() >= 0 && ::access(("/proc/self/fd/" + std::to_string(folder.get())).c_str(), X_OK) == 0)
            return folder;
    }
    return Descriptor();
}

// Tells, at the abstract name, another user's socket from this user's
// instance, over the rounds of one launch.
class SquatterCheck
{
public:
    SquatterCheck(const LinuxInstanceChannel::Squatting& rules, std::string name)
        : m_rules(rules), m_name(std::move(name))
    {
    }

    // Why the outcome of this round shows another user's socket at the
    // name, or null while it may be this user's instance.
    const char* squatted(HandOver outcome)
    {
        if (outcome == HandOver::otherUser)
            return "another user holds the name of this user's instance";
        if (outcome != HandOver::unreachable)
        {
            m_unreachableSince.reset();
            return nullptr;
        }
        // Bound without listening, or with a full queue: ask the kernel.
        if (const auto owner = m_rules.ownerOf(m_name))
        {
            m_unreachableSince.reset();
            return *owner != ::geteuid() ? "another user holds the name of this user's instance" : nullptr;
        }
        const auto now = monotonicMs();
        if (!m_unreachableSince)
            m_unreachableSince = now;
        return now - *m_unreachableSince >= m_rules.graceMs
                   ? "the name of this user's instance stays unreachable and the kernel does not say whose it is"
                   : nullptr;
    }

private:
    const LinuxInstanceChannel::Squatting& m_rules;
    const std::string m_name;
    std::optional<long long> m_unreachableSince;
};
} // namespace

// The accept and read side, run by JUCE's event loop on the message thread.
struct LinuxInstanceChannel::Listener : std::enable_shared_from_this<Listener>
{
    int listenFd = -1; // owned by the channel
    juce::String programName;
    RequestHandler onRequest;
    std::deque<int> pending; // oldest first

    ~Listener()
    {
        while (!pending.empty())
            drop(pending.front());
        juce::LinuxEventLoop::unregisterFdCallback(listenFd);
    }

    void watch(int fd, void (Listener::*onReady)(int))
    {
        std::weak_ptr<Listener> weak = shared_from_this();
        juce::LinuxEventLoop::registerFdCallback(fd, [weak, onReady](int readyFd) {
            if (auto listener = weak.lock())
                ((*listener).*onReady)(readyFd);
        });
    }

    void acceptAll(int)
    {
        for (;;)
        {
            const auto fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
            {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                return; // EAGAIN: nobody else is waiting
            }
            if (!peerIsThisUser(fd))
            {
                ::close(fd);
                continue;
            }
            if (pending.size() >= static_cast<size_t>(maxPendingConnections))
                drop(pending.front());
            pending.push_back(fd);
            watch(fd, &Listener::readRequest);
        }
    }

    void readRequest(int fd)
    {
        if (std::find(pending.begin(), pending.end(), fd) == pending.end())
            return; // a callback that was due before the connection went

        std::vector<char> buffer(InstanceRequest::maxBytes(programName));
        // MSG_TRUNC makes recv report the packet's real length, so an
        // over-long packet is recognised instead of being read in part.
        const auto received = ::recv(fd, buffer.data(), buffer.size(), MSG_TRUNC | MSG_DONTWAIT);
        if (received < 0 && (errno == EAGAIN || errno == EINTR))
            return;

        const auto commandLine = commandLineOf(buffer, received);
        if (commandLine)
            ::send(fd, &acknowledgement, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        drop(fd);

        if (commandLine && onRequest)
            onRequest(*commandLine);
    }

    // The command line of a well-formed request of received bytes, else nothing.
    std::optional<juce::String> commandLineOf(const std::vector<char>& buffer, ssize_t received) const
    {
        if (received < 0 || static_cast<size_t>(received) > buffer.size())
            return std::nullopt;
        return InstanceRequest::decode(programName, std::string_view(buffer.data(), static_cast<size_t>(received)));
    }

    void drop(int fd)
    {
        pending.erase(std::remove(pending.begin(), pending.end(), fd), pending.end());
        juce::LinuxEventLoop::unregisterFdCallback(fd);
        ::close(fd);
    }
};

LinuxInstanceChannel::LinuxInstanceChannel(int folder, int lock, int listening, const juce::String& programName)
    : m_folder(folder), m_lock(lock), m_listening(listening), m_programName(programName)
{
}

LinuxInstanceChannel::~LinuxInstanceChannel()
{
    stopListening();
    // Still holding the lock: the socket is this process's own.
    if (m_folder >= 0)
    {
        ::unlinkat(m_folder, socketFileName, 0);
        ::close(m_folder);
    }
    if (m_listening >= 0)
        ::close(m_listening);
    if (m_lock >= 0)
        ::close(m_lock);
}

bool LinuxInstanceChannel::listen(RequestHandler onRequest)
{
    // Without the message manager, JUCE's event loop would silently ignore
    // the descriptor and requests would never be read.
    if (m_listening < 0 || m_refusing || m_pListener != nullptr
        || juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return false;

    m_pListener = std::make_shared<Listener>();
    m_pListener->listenFd = m_listening;
    m_pListener->programName = m_programName;
    m_pListener->onRequest = std::move(onRequest);
    m_pListener->watch(m_listening, &Listener::acceptAll);
    return true;
}

void LinuxInstanceChannel::stopListening()
{
    m_pListener.reset();
    if (m_listening < 0 || m_refusing)
        return;

    // The socket stays bound until the channel goes: at the abstract name it
    // is the instance itself.  It refuses new connections from now on, and
    // the launches already queued see their connection end; all of them try
    // again until the name or the lock is free.
    m_refusing = true;
    ::shutdown(m_listening, SHUT_RD);
    for (;;)
    {
        const auto queued = ::accept4(m_listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (queued >= 0)
            ::close(queued);
        else if (errno != EINTR)
            break;
    }
}

InstanceChannel::Claim LinuxInstanceChannel::claimAt(const std::vector<std::string>& runtimeFolders,
                                                     const juce::String& programName,
                                                     const juce::String& commandLine, int timeoutMs)
{
    return claimAt(runtimeFolders, programName, commandLine, timeoutMs, Squatting {});
}

InstanceChannel::Claim LinuxInstanceChannel::claimAt(const std::vector<std::string>& runtimeFolders,
                                                     const juce::String& programName,
                                                     const juce::String& commandLine, int timeoutMs,
                                                     const Squatting& squatting)
{
    Descriptor folder = privateFolder(runtimeFolders, programName);
    const auto atAbstractName = Rendezvous::abstract(abstractNameFor(programName, ::geteuid()));
    auto where = folder.get() >= 0 ? Rendezvous::inFolder(folder.get()) : atAbstractName;
    const auto request = InstanceRequest::encode(programName, commandLine);
    const auto deadline = monotonicMs() + timeoutMs;

    // This launch as the instance, or null while another process is it.
    const auto becomeInstance = [&]() -> std::unique_ptr<InstanceChannel> {
        Descriptor lock;
        if (folder.get() >= 0 && !takeLock(folder.get(), lock))
        {
            // Every launch finds the same: they all meet at the name instead.
            folder = Descriptor();
            where = atAbstractName;
        }
        if (folder.get() >= 0 && lock.get() < 0)
            return nullptr;
        // Holding the lock, the instance keeps it even if it cannot listen:
        // later launches then end unanswered instead of starting beside it.
        Descriptor listening = listenAt(where);
        if (folder.get() < 0 && listening.get() < 0)
            return nullptr;
        return std::unique_ptr<InstanceChannel>(
            new LinuxInstanceChannel(folder.release(), lock.release(), listening.release(), programName));
    };

    SquatterCheck squatter(squatting, atAbstractName.abstractName());
    for (;;)
    {
        if (auto channel = becomeInstance())
            return { Launch::first, std::move(channel) };

        const auto outcome = handOver(where, request, deadline);
        if (outcome == HandOver::taken)
            return { Launch::handedOver, nullptr };
        // In the private folder every socket is this user's own.
        if (folder.get() < 0)
        {
            if (const auto why = squatter.squatted(outcome))
            {
                std::fprintf(stderr, "%s: %s; starting without hearing later launches\n", programName.toRawUTF8(),
                             why);
                return { Launch::first, nullptr };
            }
        }
        if (monotonicMs() >= deadline)
            return { Launch::unanswered, nullptr };
        ::usleep(retryIntervalMs * 1000);
    }
}

std::vector<std::string> LinuxInstanceChannel::runtimeFolders()
{
    std::vector<std::string> folders;
    if (const char* variable = std::getenv("XDG_RUNTIME_DIR"); variable != nullptr && *variable != 0)
        folders.emplace_back(variable);
    folders.push_back("/run/user/" + std::to_string(::geteuid()));
    return folders;
}

std::string LinuxInstanceChannel::abstractNameFor(const juce::String& programName, uid_t uid)
{
    return programName.toStdString() + ".instance." + std::to_string(uid);
}

InstanceChannel::Claim InstanceChannel::claim(const juce::String& programName, const juce::String& commandLine,
                                              int timeoutMs)
{
    return LinuxInstanceChannel::claimAt(LinuxInstanceChannel::runtimeFolders(), programName, commandLine, timeoutMs);
}
