#pragma once

#include <gtest/gtest.h>

#include "Instance/LinuxInstanceChannel.h"
#include "Platform/InstanceRequest.h"
#include "MessageLoop.h"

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
using Launch = InstanceChannel::Launch;

// Long enough for any machine, never waited for when all is well.
constexpr int answerTimeoutMs = 5000;
constexpr int loopTimeoutMs = 10000;
// A launch that is expected to end unanswered waits this long.
constexpr int shortTimeoutMs = 150;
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
enum class Reaction { answered = 10, closedUnanswered, none };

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

class InstanceFixture : public ::testing::Test
{
protected:
    static inline int testCount = 0;

    // A name of this test's own, so that neither a running program nor
    // another test run answers in its place; short, as the path of its
    // socket must fit a socket address.
    const juce::String programName = "KVQShellTest." + juce::String(::getpid()) + "." + juce::String(++testCount);
    ScratchFolder runtime;
    const std::string socketPath = runtime / (programName.toStdString() + "/" + LinuxInstanceChannel::socketFileName);
    const std::string abstractName = "@" + LinuxInstanceChannel::abstractNameFor(programName, ::geteuid());

    // Where the launches of the test look; empty: the abstract name decides.
    std::vector<std::string> runtimeFolders { runtime.path() };

    std::vector<juce::String> requests;
    bool handledOnMessageThread = true;

    InstanceChannel::Claim claim(const juce::String& commandLine = {}, int timeoutMs = answerTimeoutMs) const
    {
        return LinuxInstanceChannel::claimAt(runtimeFolders, programName, commandLine, timeoutMs);
    }

    // The first launch: claims and listens, recording what it hears.
    std::unique_ptr<InstanceChannel> startInstance()
    {
        auto first = claim();
        EXPECT_EQ(first.launch, Launch::first);
        EXPECT_NE(first.channel, nullptr);
        if (first.channel != nullptr)
        {
            EXPECT_TRUE(first.channel->listen([this](const juce::String& commandLine) {
                handledOnMessageThread = handledOnMessageThread
                                      && juce::MessageManager::getInstance()->isThisTheMessageThread();
                requests.push_back(commandLine);
            }));
        }
        return std::move(first.channel);
    }

    // Runs launches on other threads, as other processes would, while this
    // thread runs the instance's event loop; their outcomes in order.
    std::vector<Launch> launchWhilePumping(std::vector<std::function<InstanceChannel::Claim()>> launches)
    {
        std::vector<std::future<InstanceChannel::Claim>> running;
        for (auto& launch : launches)
            running.push_back(std::async(std::launch::async, launch));
        const auto allFinished = [&] {
            for (auto& r : running)
                if (r.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
                    return false;
            return true;
        };
        EXPECT_TRUE(MessageLoop::runUntil(allFinished, loopTimeoutMs));
        std::vector<Launch> outcomes;
        for (auto& r : running)
            outcomes.push_back(r.get().launch);
        return outcomes;
    }

    Launch launchWhilePumping(const juce::String& commandLine = {})
    {
        return launchWhilePumping({ [this, commandLine] { return claim(commandLine); } }).front();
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
