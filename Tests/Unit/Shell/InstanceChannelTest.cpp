/*
 * Exercises the channel through which a second launch hands its command line to the running
 * instance, over a Unix socket in Linux's abstract namespace. The listener does its work in the
 * message loop of the test's thread, so a test sends from another thread, a forked process or a
 * raw non-blocking client and pumps that loop meanwhile. Requests that get through are collected
 * in the fixture, and raw clients judge the listener by whether it answers or just closes the
 * connection. Two tests switch to another user id in a child process and are skipped unless run as
 * root.
 */
#include <gtest/gtest.h>

#include "Instance/LinuxInstanceChannel.h"
#include "MessageLoop.h"
#include "Platform/InstanceChannel.h"

#include <chrono>
#include <functional>
#include <future>
#include <grp.h>
#include <memory>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int answerTimeoutMs = 5000;
// Longer than the sender's own timeout, so an unanswered send gives up by itself before the
// pumping loop does.
constexpr int loopTimeoutMs = 10000;
constexpr uid_t unprivilegedId = 65534; // "nobody"

// A client that speaks the channel's wire format by hand, without the
// checks of the real sender, as a foreign or broken program would.
int connectTo(const std::string& address)
{
    // Zero-initialised, and the name is copied from the second byte on. The leading zero byte that
    // remains puts the address into the abstract namespace, where no file is created. The name has
    // to fit into the rest of sun_path, as nothing here checks its length.
    sockaddr_un where {};
    where.sun_family = AF_UNIX;
    std::memcpy(where.sun_path + 1, address.data(), address.size());
    // In an abstract address every byte within the given length belongs to the name, trailing
    // zeros included. The length therefore has to be exact, or it would denote another socket: a
    // name of 20 bytes gives 2 + 1 + 20 = 23.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + address.size());
    // SOCK_SEQPACKET keeps message boundaries, so one send() arrives as one request. The caller
    // owns the returned descriptor and has to close it.
    const auto fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&where), length) != 0)
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool isReadable(int fd, int timeoutMs = 0)
{
    pollfd watched { fd, POLLIN, 0 };
    // poll() reports a hang-up even though only POLLIN is asked for, so a connection closed by the
    // other side counts as readable too. A timeout and an error both yield false.
    return ::poll(&watched, 1, timeoutMs) > 0;
}

// What became of a connection: the listener answered, closed it without an
// answer, or has not reacted (yet).
enum class Reaction { answered = 10, closedUnanswered, none };

Reaction reactionOn(int fd)
{
    if (!isReadable(fd))
        return Reaction::none;
    char answer = 0;
    // One byte received is an answer. Zero, for an orderly close, and -1, for an error such as a
    // reset, both count as closed. The byte is consumed, so a second call would not see the same
    // answer.
    return ::recv(fd, &answer, 1, MSG_DONTWAIT) == 1 ? Reaction::answered : Reaction::closedUnanswered;
}

bool becomeUnprivileged()
{
    // The user id has to go last: once it is given up, the process no longer has the right to
    // change its groups.
    return ::setgroups(0, nullptr) == 0 && ::setgid(unprivilegedId) == 0 && ::setuid(unprivilegedId) == 0;
}

class InstanceChannelTest : public ::testing::Test
{
protected:
    // A name of this test's own, so that neither a running program nor
    // another test run answers in its place.
    const juce::String programName = juce::String("KVQShellTest.") + juce::String(::getpid()) + "."
                                   + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Computed from programName, which has to be declared before it because members are
    // initialised in order of declaration.
    const std::string address = LinuxInstanceChannel::addressFor(programName, ::getuid());

    std::unique_ptr<InstanceChannel> listener;
    std::vector<juce::String> requests;
    // Turns false with the first request handled on another thread and stays so, which allows a
    // single check at the end.
    bool handledOnMessageThread = true;

    void startListening()
    {
        // The callback writes to the fixture's members without a lock, which relies on its running
        // on the message thread, the one that also reads them.
        listener.reset(InstanceChannel::createListener(programName, [this](const juce::String& commandLine) {
            handledOnMessageThread = handledOnMessageThread
                                  && juce::MessageManager::getInstance()->isThisTheMessageThread();
            requests.push_back(commandLine);
        }));
        ASSERT_NE(listener, nullptr);
    }

    // Sends from another thread, as a second launch does, while this thread
    // runs the listener's event loop.
    bool sendWhilePumping(const juce::String& commandLine)
    {
        // The send blocks until it is answered or times out. On this thread it would keep the loop
        // from running, and the listener could not answer. launch::async is essential too, as a
        // deferred task would not start while its state is merely polled.
        auto sent = std::async(std::launch::async, [this, commandLine] {
            return InstanceChannel::sendToRunningInstance(programName, commandLine, answerTimeoutMs);
        });
        // A wait of zero seconds only asks for the state and does not hold up the loop.
        const auto finished = [&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
        EXPECT_TRUE(MessageLoop::runUntil(finished, loopTimeoutMs));
        return sent.get();
    }

    // The fork()ed child's exit status, pumping the event loop meanwhile.
    int exitStatusWhilePumping(pid_t child)
    {
        int status = 0;
        // WNOHANG makes waitpid() return at once while the child is still running, so the loop
        // keeps serving it.
        const auto exited = MessageLoop::runUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, loopTimeoutMs);
        if (!exited)
        {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            // Exit statuses run from 0 to 255, so -1 cannot be confused with one. It stands for a
            // child that had to be killed, and below for one ended by a signal.
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};
} // namespace

TEST_F(InstanceChannelTest, CommandLineArrivesIntactOnTheMessageThread)
{
    const auto limit = static_cast<size_t>(InstanceChannel::maxCommandLineBytes);
    const std::string longest(limit, 'a');
    // One byte over the limit, with the cut falling inside the last character. If the limit were
    // 8, this would be 7 letters plus 2 bytes: keeping 8 would leave half a character, so only the
    // 7 letters are expected to arrive.
    const std::string cutBeforeTwoByteCharacter = std::string(limit - 1, 'b') + "\xc3\xa9"; // ends in é

    struct Case
    {
        const char* what;
        std::string sent;
        std::string arrives;
    };
    const std::vector<Case> cases {
        { "empty", "", "" },
        { "arguments with quotes", "--verbose \"/home/u/My Files/KVQ-T5_UP.upd\"",
          "--verbose \"/home/u/My Files/KVQ-T5_UP.upd\"" },
        { "non-ASCII", "\xc3\x9c" "berpr\xc3\xbc" "fung \xe6\x97\xa5\xe6\x9c\xac \xe2\x9c\x93",
          "\xc3\x9c" "berpr\xc3\xbc" "fung \xe6\x97\xa5\xe6\x9c\xac \xe2\x9c\x93" },
        { "exactly the limit", longest, longest },
        { "over the limit", longest + "tail", longest },
        { "over the limit inside a character", cutBeforeTwoByteCharacter, std::string(limit - 1, 'b') },
    };

    startListening();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so the count of one below refers to this case alone. The empty
        // command line has to arrive as a request as well.
        requests.clear();
        EXPECT_TRUE(sendWhilePumping(juce::String::fromUTF8(c.sent.data(), static_cast<int>(c.sent.size()))));
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests.front().toStdString(), c.arrives);
    }
    EXPECT_TRUE(handledOnMessageThread);
}

TEST_F(InstanceChannelTest, NobodyListeningMeansNobodyAnswered)
{
    EXPECT_FALSE(InstanceChannel::sendToRunningInstance(programName, "first", answerTimeoutMs));

    // The name goes with the listener: nothing stale answers after it.
    startListening();
    // Destroying the listener has to free the name at once, as the next send follows without any
    // pumping.
    listener.reset();
    EXPECT_FALSE(InstanceChannel::sendToRunningInstance(programName, "after", answerTimeoutMs));
}

TEST_F(InstanceChannelTest, OnlyOneListenerPerNameAndUser)
{
    startListening();
    // The callback may be null here because nothing is sent to either of these listeners.
    std::unique_ptr<InstanceChannel> second(InstanceChannel::createListener(programName, nullptr));
    EXPECT_EQ(second, nullptr);

    listener.reset();
    std::unique_ptr<InstanceChannel> afterTheFirst(InstanceChannel::createListener(programName, nullptr));
    EXPECT_NE(afterTheFirst, nullptr);
}

TEST_F(InstanceChannelTest, MalformedRequestsGetNoAnswerAndNoAction)
{
    // A request for an empty command line serves as a valid beginning. The bytes added by hand
    // then stand where the command line would.
    std::string invalidUtf8 = LinuxInstanceChannel::requestFor(programName, "");
    invalidUtf8 += "\xff\xfe";
    const std::string overlong = LinuxInstanceChannel::requestFor(programName, "")
                               + std::string(static_cast<size_t>(InstanceChannel::maxCommandLineBytes) + 1, 'c');

    struct Case
    {
        const char* what;
        std::string packet;
    };
    const std::vector<Case> cases {
        { "another program's name", LinuxInstanceChannel::requestFor("OtherProgram", "x") },
        { "name without its terminator", programName.toStdString() },
        { "empty packet", "" },
        { "invalid UTF-8", invalidUtf8 },
        { "longer than the limit", overlong },
    };

    startListening();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto fd = connectTo(address);
        ASSERT_GE(fd, 0);
        // For the empty packet both sides are 0, so the check holds there too.
        ASSERT_EQ(::send(fd, c.packet.data(), c.packet.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.packet.size()));
        // Waits for any reaction, an answer or a close. The next line tells the two apart.
        EXPECT_TRUE(MessageLoop::runUntil([fd] { return isReadable(fd); }, loopTimeoutMs));
        EXPECT_EQ(reactionOn(fd), Reaction::closedUnanswered);
        ::close(fd);
    }
    EXPECT_TRUE(requests.empty());
}

TEST_F(InstanceChannelTest, SilentClientsNeitherBlockNorPileUp)
{
    startListening();
    std::vector<int> silent;
    // Takes up every pending place, so the real request below is one connection more than the
    // listener keeps.
    for (int i = 0; i < LinuxInstanceChannel::maxPendingConnections; ++i)
    {
        silent.push_back(connectTo(address));
        ASSERT_GE(silent.back(), 0);
    }
    // Let the listener take them all in before the real request arrives.
    MessageLoop::runFor(50);

    EXPECT_TRUE(sendWhilePumping("while others wait"));
    ASSERT_EQ(requests.size(), 1u);

    // Making room for the request dropped the oldest silent client only.
    EXPECT_EQ(reactionOn(silent.front()), Reaction::closedUnanswered);
    // Starts at 1 because the client at 0 is the one that was dropped.
    for (size_t i = 1; i < silent.size(); ++i)
        EXPECT_EQ(reactionOn(silent[i]), Reaction::none) << "silent client " << i;
    for (const auto fd : silent)
        ::close(fd);
}

TEST_F(InstanceChannelTest, ConnectionOfAnotherUserIsClosedUnheard)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";

    startListening();
    // Built before the fork: afterwards only the forking thread exists in the child, and a lock
    // that another thread held, such as the allocator's, would stay locked.
    const auto request = LinuxInstanceChannel::requestFor(programName, "from another user");
    const auto child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // Only system calls on prepared bytes from here on.
        if (!becomeUnprivileged())
            ::_exit(2);
        const auto fd = connectTo(address);
        if (fd < 0)
            ::_exit(3);
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
            ::_exit(4);
        // Waits for the listener's reaction. The result is left unused because reactionOn() checks
        // again and turns a timeout into "none".
        isReadable(fd, answerTimeoutMs);
        ::_exit(static_cast<int>(reactionOn(fd)));
    }

    // The reactions are numbered from 10, so they do not collide with the codes 2 to 4 that the
    // child uses when its own steps fail. The status expected here is 11.
    EXPECT_EQ(exitStatusWhilePumping(child), static_cast<int>(Reaction::closedUnanswered));
    EXPECT_TRUE(requests.empty());

    // The listener still serves its own user.
    EXPECT_TRUE(sendWhilePumping("own user"));
    EXPECT_EQ(requests.size(), 1u);
}

TEST_F(InstanceChannelTest, ListenerOfAnotherUserGetsNoRequest)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to listen as another user";

    // Another user takes this user's name first and answers whatever comes.
    int ready[2];
    // The child writes to this pipe once it is listening, so the parent does not send before the
    // name is taken.
    ASSERT_EQ(::pipe(ready), 0);
    const auto child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        ::close(ready[0]);
        sockaddr_un where {};
        where.sun_family = AF_UNIX;
        std::memcpy(where.sun_path + 1, address.data(), address.size());
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + address.size());
        const auto fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        // The user id changes before bind() and listen(), so the socket is set up under the other
        // user's id from the start.
        if (!becomeUnprivileged() || ::bind(fd, reinterpret_cast<const sockaddr*>(&where), length) != 0
            || ::listen(fd, 1) != 0)
            ::_exit(2);
        ::write(ready[1], "r", 1);
        ::close(ready[1]);
        if (!isReadable(fd, answerTimeoutMs))
            ::_exit(3);
        const auto connection = ::accept(fd, nullptr, nullptr);
        char request[64];
        // Allows a second for a request to arrive. If the sender closes the connection instead,
        // recv() returns 0, and the child exits with 0 to say that nothing reached it.
        const auto received = isReadable(connection, 1000) ? ::recv(connection, request, sizeof(request), 0) : 0;
        const char acknowledgement = '\x06';
        ::send(connection, &acknowledgement, 1, MSG_NOSIGNAL);
        ::_exit(received > 0 ? 1 : 0);
    }

    ::close(ready[1]);
    char ignored;
    // The parent's copy of the write end has to be closed by now. If the child fails before
    // writing, the read then returns 0 at once instead of blocking for good.
    ASSERT_EQ(::read(ready[0], &ignored, 1), 1) << "the other user's listener did not start";
    ::close(ready[0]);

    // The child acknowledges whatever happens, so a sender that did not care who is listening
    // could take the request for delivered.
    EXPECT_FALSE(InstanceChannel::sendToRunningInstance(programName, "secret", answerTimeoutMs));
    EXPECT_EQ(exitStatusWhilePumping(child), 0) << "the request reached the other user";
}
