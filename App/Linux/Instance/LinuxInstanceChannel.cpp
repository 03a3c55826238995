#include "Instance/LinuxInstanceChannel.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <ctime>
#include <deque>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr char acknowledgement = '\x06';
constexpr int listenBacklog = 8;

// An abstract socket address: a zero byte, then the name (no terminator).
struct AbstractAddress
{
    sockaddr_un address {};
    socklen_t length = 0;

    explicit AbstractAddress(const std::string& name)
    {
        address.sun_family = AF_UNIX;
        const auto usable = std::min(name.size(), sizeof(address.sun_path) - 1);
        std::memcpy(address.sun_path + 1, name.data(), usable);
        length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + usable);
    }

    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address); }
};

// Closes the descriptor when the sender leaves, on every path.
struct ScopedDescriptor
{
    int fd;
    ~ScopedDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

bool peerIsThisUser(int fd)
{
    ucred credentials {};
    socklen_t size = sizeof(credentials);
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0
        && size == sizeof(credentials) && credentials.uid == ::getuid();
}

std::string requestPrefix(const juce::String& programName)
{
    return programName.toStdString() + '\0';
}

// Cuts UTF-8 text to at most maxBytes without splitting a character.
std::string cutAtCharacter(std::string text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    auto end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

long long monotonicMs()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Waits for fd to become readable until timeoutMs have passed; signals do not
// shorten the wait.
bool waitReadable(int fd, int timeoutMs)
{
    const auto deadline = monotonicMs() + timeoutMs;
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
} // namespace

// The listening socket and the connections waiting for their request.
struct LinuxInstanceChannel::Listener : std::enable_shared_from_this<Listener>
{
    int listenFd = -1;
    std::string prefix;
    size_t maxRequestBytes = 0;
    RequestHandler onRequest;
    std::deque<int> pending; // oldest first

    ~Listener()
    {
        while (!pending.empty())
            drop(pending.front());
        juce::LinuxEventLoop::unregisterFdCallback(listenFd);
        ::close(listenFd);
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

        std::vector<char> buffer(maxRequestBytes);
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
        if (received < static_cast<ssize_t>(prefix.size()) || static_cast<size_t>(received) > buffer.size())
            return std::nullopt;
        if (!std::equal(prefix.begin(), prefix.end(), buffer.begin()))
            return std::nullopt;
        const auto* text = buffer.data() + prefix.size();
        const auto length = static_cast<int>(static_cast<size_t>(received) - prefix.size());
        if (!juce::CharPointer_UTF8::isValidString(text, length))
            return std::nullopt;
        return juce::String::fromUTF8(text, length);
    }

    void drop(int fd)
    {
        pending.erase(std::remove(pending.begin(), pending.end(), fd), pending.end());
        juce::LinuxEventLoop::unregisterFdCallback(fd);
        ::close(fd);
    }
};

LinuxInstanceChannel::LinuxInstanceChannel(std::shared_ptr<Listener> listener)
    : m_pListener(std::move(listener))
{
}

LinuxInstanceChannel::~LinuxInstanceChannel() = default;

LinuxInstanceChannel* LinuxInstanceChannel::listenAt(const std::string& address, const juce::String& programName,
                                                     RequestHandler onRequest)
{
    // Without the message manager, JUCE's event loop would silently ignore
    // the descriptor and requests would never be read.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return nullptr;

    const auto fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    const AbstractAddress where(address);
    if (::bind(fd, where.get(), where.length) != 0 || ::listen(fd, listenBacklog) != 0)
    {
        ::close(fd);
        return nullptr;
    }

    auto listener = std::make_shared<Listener>();
    listener->listenFd = fd;
    listener->prefix = requestPrefix(programName);
    listener->maxRequestBytes = listener->prefix.size() + static_cast<size_t>(maxCommandLineBytes);
    listener->onRequest = std::move(onRequest);
    listener->watch(fd, &Listener::acceptAll);
    return new LinuxInstanceChannel(std::move(listener));
}

std::string LinuxInstanceChannel::addressFor(const juce::String& programName, uid_t uid)
{
    return programName.toStdString() + ".instance." + std::to_string(uid);
}

std::string LinuxInstanceChannel::requestFor(const juce::String& programName, const juce::String& commandLine)
{
    return requestPrefix(programName)
         + cutAtCharacter(commandLine.toStdString(), static_cast<size_t>(maxCommandLineBytes));
}

bool LinuxInstanceChannel::sendRequest(const std::string& address, const std::string& request, int timeoutMs)
{
    const ScopedDescriptor socket { ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0) };
    if (socket.fd < 0)
        return false;

    // Unix sockets connect at once or not at all (EAGAIN when the listener's
    // queue is full): either way there is nothing to wait for here.
    const AbstractAddress where(address);
    if (::connect(socket.fd, where.get(), where.length) != 0)
        return false;

    // Anyone may bind an abstract name: a listener of another user gets no request.
    if (!peerIsThisUser(socket.fd))
        return false;

    if (::send(socket.fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
        return false;

    char answer = 0;
    return waitReadable(socket.fd, timeoutMs) && ::recv(socket.fd, &answer, 1, MSG_DONTWAIT) == 1
        && answer == acknowledgement;
}

InstanceChannel* InstanceChannel::createListener(const juce::String& programName, RequestHandler onRequest)
{
    return LinuxInstanceChannel::listenAt(LinuxInstanceChannel::addressFor(programName, ::getuid()), programName,
                                          std::move(onRequest));
}

bool InstanceChannel::sendToRunningInstance(const juce::String& programName, const juce::String& commandLine,
                                            int timeoutMs)
{
    return LinuxInstanceChannel::sendRequest(LinuxInstanceChannel::addressFor(programName, ::getuid()),
                                             LinuxInstanceChannel::requestFor(programName, commandLine), timeoutMs);
}
