#pragma once

#include <gtest/gtest.h>

#include "Instance/LinuxInstanceChannel.h"
#include "InstanceChannelContract.h"

#include <chrono>
#include <cstdlib>
#include <future>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace InstanceTesting
{
constexpr uid_t otherUser = 65534; // "nobody"

// A hand-made socket address: a path, or "@name" for the abstract namespace.
inline std::pair<sockaddr_un, socklen_t> addressOf(const std::string& where)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const bool abstract = !where.empty() && where[0] == '@';
    std::memcpy(address.sun_path + (abstract ? 1 : 0), where.data() + (abstract ? 1 : 0),
                where.size() - (abstract ? 1 : 0));
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + where.size() + (abstract ? 0 : 1));
    return { address, length };
}

// A client that speaks the channel's wire format by hand, without the
// checks of the real sender, as a foreign or broken program would.  Only
// system calls: usable in a fork()ed child.
inline int connectTo(const std::string& where)
{
    const auto [address, length] = addressOf(where);
    const auto fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0)
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline bool isReadable(int fd, int timeoutMs = 0)
{
    pollfd watched { fd, POLLIN, 0 };
    return ::poll(&watched, 1, timeoutMs) > 0;
}

// What became of a connection: the listener answered, closed it without an
// answer, or has not reacted (yet).
inline Reaction reactionOn(int fd)
{
    if (!isReadable(fd))
        return Reaction::none;
    char answer = 0;
    return ::recv(fd, &answer, 1, MSG_DONTWAIT) == 1 ? Reaction::answered : Reaction::closedUnanswered;
}

inline bool becomeUser(uid_t user)
{
    return ::setgroups(0, nullptr) == 0 && ::setgid(user) == 0 && ::setuid(user) == 0;
}

// A folder of the test's own, made and removed by the test, 0700 as a
// user's runtime folder is.
class ScratchFolder
{
public:
    ScratchFolder()
    {
        char pattern[] = "/tmp/kvq-instance-test.XXXXXX";
        m_path = ::mkdtemp(pattern) != nullptr ? pattern : "";
    }
    ~ScratchFolder() { std::system(("rm -rf '" + m_path + "'").c_str()); }

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

class InstanceFixture : public InstanceChannelFixture
{
protected:
    ScratchFolder runtime;
    const std::string socketPath = runtime / (programName.toStdString() + "/" + LinuxInstanceChannel::socketFileName);
    const std::string abstractName = "@" + LinuxInstanceChannel::abstractNameFor(programName, ::geteuid());

    // Where the launches of the test look; empty: the abstract name decides.
    std::vector<std::string> runtimeFolders { runtime.path() };

    InstanceChannel::Claim claim(const juce::String& commandLine = {}, int timeoutMs = answerTimeoutMs) const override
    {
        return LinuxInstanceChannel::claimAt(runtimeFolders, programName, commandLine, timeoutMs);
    }

    // Where the instance listens for the test's launches.
    std::string listenerAddress() const { return runtimeFolders.empty() ? abstractName : socketPath; }

    Reaction sendByHand(const std::string& packet) const override
    {
        const auto fd = connectTo(listenerAddress());
        if (fd < 0)
            return Reaction::unreachable;
        // A packet the listener could not even be sent counts as not reaching it.
        auto reaction = Reaction::unreachable;
        if (::send(fd, packet.data(), packet.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(packet.size()))
            reaction = isReadable(fd, loopTimeoutMs) ? reactionOn(fd) : Reaction::none;
        ::close(fd);
        return reaction;
    }

    // The fork()ed child's exit status, pumping the event loop meanwhile.
    static int exitStatusWhilePumping(pid_t child)
    {
        int status = 0;
        const auto exited = MessageLoop::runUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; },
                                                  loopTimeoutMs);
        if (!exited)
        {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};
} // namespace InstanceTesting
